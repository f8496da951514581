/*
 * Provides the module's entry item, which creates the KMonitorTabMgrFrame tab bar during
 * construction and leaves painting to KModelItem.
 */
#include "kmodmonitor/kmonitormodelitem.h"

#include "kmonitortabmgrframe.h"

namespace KMODMONITOR {

KMonitorModelItem::KMonitorModelItem(QWidget *parent)
    : KModelItem(parent)
{
    init();
}

KMonitorModelItem::~KMonitorModelItem() = default;

void KMonitorModelItem::init()
{
    createTabMgr();
}

void KMonitorModelItem::createTabMgr()
{
    m_tabMgrFrame = new KMonitorTabMgrFrame(nullptr);
}

void KMonitorModelItem::paintEvent(QPaintEvent *event)
{
    KModelItem::paintEvent(event);
}

} // namespace KMODMONITOR
