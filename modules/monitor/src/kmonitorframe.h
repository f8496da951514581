#ifndef KMODMONITOR_KMONITORFRAME_H
#define KMODMONITOR_KMONITORFRAME_H

#include "kshared/kwallhostframe.h"

namespace KMODMONITOR {

// The "monitor#video_list" tab page: hosts the campus wall while it is not
// full screen.
class KMonitorFrame : public KSHARED::KWallHostFrame
{
    Q_OBJECT

public:
    explicit KMonitorFrame(QWidget *parent = nullptr);
};

} // namespace KMODMONITOR

#endif
