#include "kschoolbustabmgrframe.h"

namespace KMODSCHOOLBUS {

KSchoolBusTabMgrFrame::KSchoolBusTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KSchoolBusTabMgrFrame::~KSchoolBusTabMgrFrame() = default;

void KSchoolBusTabMgrFrame::init()
{
    createTabItems();
}

void KSchoolBusTabMgrFrame::createTabItems()
{
}

} // namespace KMODSCHOOLBUS
