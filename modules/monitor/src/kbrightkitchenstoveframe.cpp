/*
 * Makes a tab page that attaches the shared kitchen wall instance instead of building its own.
 */
#include "kbrightkitchenstoveframe.h"

#include "kmodmonitor/kbrightkitchenstovecenterwt.h"

namespace KMODMONITOR {

KBrightKitchenStoveFrame::KBrightKitchenStoveFrame(QWidget *parent)
    : KWallHostFrame(parent)
{
    attachWall(KSHARED::KSingleton<KBrightKitchenStoveCenterWt>::_instance());
}

} // namespace KMODMONITOR
