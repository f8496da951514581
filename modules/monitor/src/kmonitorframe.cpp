/*
 * Hosts the shared KMonitorCenterWt wall inside a tab page, under the key "campus".
 */
#include "kmonitorframe.h"

#include "kmodmonitor/kmonitorcenterwt.h"

namespace KMODMONITOR {

KMonitorFrame::KMonitorFrame(QWidget *parent)
    : KWallHostFrame(parent)
{
    attachWall(KSHARED::KSingleton<KMonitorCenterWt>::_instance(), QStringLiteral("campus"));
}

} // namespace KMODMONITOR
