#ifndef KMODMONITOR_KBRIGHTKITCHENSTOVEFRAME_H
#define KMODMONITOR_KBRIGHTKITCHENSTOVEFRAME_H

#include "kshared/kwallhostframe.h"

namespace KMODMONITOR {

// The "monitor#birght_kitchen_stove" tab page: hosts the kitchen wall while it is not
// full screen.
class KBrightKitchenStoveFrame : public KSHARED::KWallHostFrame
{
    Q_OBJECT

public:
    explicit KBrightKitchenStoveFrame(QWidget *parent = nullptr);
};

} // namespace KMODMONITOR

#endif
