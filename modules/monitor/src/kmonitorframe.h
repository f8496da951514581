#ifndef KMODMONITOR_KMONITORFRAME_H
#define KMODMONITOR_KMONITORFRAME_H

#include "kwallhostframe.h"

namespace KMODMONITOR {

// The "monitor#video_list" tab page: hosts the campus wall while it is not
// full screen.
class KMonitorFrame : public KWallHostFrame
{
    Q_OBJECT

public:
    explicit KMonitorFrame(QWidget *parent = nullptr);
};

} // namespace KMODMONITOR

#endif
