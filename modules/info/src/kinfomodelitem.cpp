/*
 * Creates the information module's tab manager during construction, without a parent widget, and
 * keeps it in m_tabMgrFrame.
 */
#include "kmodinfo/kinfomodelitem.h"

#include "kinfotabmgrframe.h"

namespace KMODINFO {

KInfoModelItem::KInfoModelItem(QWidget *parent)
    : KModelItem(parent)
{
    init();
}

KInfoModelItem::~KInfoModelItem() = default;

void KInfoModelItem::init()
{
    createTabMgr();
}

void KInfoModelItem::createTabMgr()
{
    m_tabMgrFrame = new KInfoTabMgrFrame(nullptr);
}

} // namespace KMODINFO
