/*
 * Creates the module's tab manager, without a parent, while the item itself is constructed; the
 * manager builds its pages in its own constructor, so they exist from then on.
 */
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

void KSchoolBusModelItem::paintEvent(QPaintEvent *event)
{
    KModelItem::paintEvent(event);
}

} // namespace KMODSCHOOLBUS
