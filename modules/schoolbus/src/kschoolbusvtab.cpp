/*
 * At construction this tab page hands the shared bus wall to its base class; afterwards its two
 * slots only forward to the base's show and remove calls.
 */
#include "kschoolbusvtab.h"

#include "kmodschoolbus/kschoolbuscenterwt.h"

namespace KMODSCHOOLBUS {

KSchoolBusVTab::KSchoolBusVTab(QWidget *parent)
    : KWallHostFrame(parent, "KSchoolBusFrame")
{
    attachWall(KSHARED::KSingleton<KSchoolBusCenterWt>::_instance());
}

KSchoolBusVTab::~KSchoolBusVTab() = default;

void KSchoolBusVTab::slotShowSchoolBusWts()
{
    slotShowMonitorWts();
}

void KSchoolBusVTab::slotRemoveSchoolBusWts()
{
    slotRemoveMonitorWts();
}

} // namespace KMODSCHOOLBUS
