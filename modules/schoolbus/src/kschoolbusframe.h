#ifndef KMODSCHOOLBUS_KSCHOOLBUSFRAME_H
#define KMODSCHOOLBUS_KSCHOOLBUSFRAME_H

#include "kshared/kwallhostframe.h"

namespace KMODSCHOOLBUS {

// The "schoolbus#video_list" tab page: hosts the school-bus wall while it is
// not full screen.
class KSchoolBusFrame : public KSHARED::KWallHostFrame
{
    Q_OBJECT

public:
    explicit KSchoolBusFrame(QWidget *parent = nullptr);
    ~KSchoolBusFrame() override;
};

} // namespace KMODSCHOOLBUS

#endif
