/*
 * Fills the wall with a single tab, the camera list page, as soon as the container is constructed,
 * then finishes the wall with that tab's key; both calls must use the same key.
 */
#include "kmodschoolbus/kschoolbuscenterwt.h"

#include "kschoolbusallwt.h"

#include "kshared/ktabwidget.h"

template class KSHARED::KSingleton<KMODSCHOOLBUS::KSchoolBusCenterWt>;

namespace KMODSCHOOLBUS {

KSchoolBusCenterWt::KSchoolBusCenterWt(QWidget *parent)
    : KWallCenterWt("KSchoolBusCenterWt", parent)
{
    init();
}

KSchoolBusCenterWt::~KSchoolBusCenterWt() = default;

void KSchoolBusCenterWt::init()
{
    m_allWt = new KSchoolBusAllWt(nullptr);
    tabWidget()->addTabWidget(QStringLiteral("schoolbus#allschoolbus"),
                              QStringLiteral("校车视频列表"), m_allWt);
    finishWall(QStringLiteral("schoolbus#allschoolbus"));
}

} // namespace KMODSCHOOLBUS
