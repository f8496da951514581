#include "kmodschoolbus/kschoolbusmodelitem.h"

#include "kschoolbustabmgrframe.h"

namespace KMODSCHOOLBUS {

KSchoolBusModelItem::KSchoolBusModelItem(QWidget *parent)
    : KModelItem(parent)
{
    init();
}

KSchoolBusModelItem::~KSchoolBusModelItem() = default;

void KSchoolBusModelItem::init()
{
    createTabMgr();
}

void KSchoolBusModelItem::createTabMgr()
{
    m_tabMgrFrame = new KSchoolBusTabMgrFrame(nullptr);
}

} // namespace KMODSCHOOLBUS
