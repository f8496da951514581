/*
 * Attaches the one shared wall container to this tab page as soon as the page is constructed.
 */
#include "kschoolbusframe.h"

#include "kmodschoolbus/kschoolbuscenterwt.h"

namespace KMODSCHOOLBUS {

KSchoolBusFrame::KSchoolBusFrame(QWidget *parent)
    : KWallHostFrame(parent)
{
    attachWall(KSHARED::KSingleton<KSchoolBusCenterWt>::_instance());
}

KSchoolBusFrame::~KSchoolBusFrame() = default;

} // namespace KMODSCHOOLBUS
