/*
 * Creates the data module's tab manager frame during construction, so m_tabMgrFrame is set once
 * the constructor returns.
 */
#include "kmoddata/kdatamodelitem.h"

#include "kdatatabmgrframe.h"

namespace KMODDATA {

KDataModelItem::KDataModelItem(QWidget *parent)
    : KModelItem(parent)
{
    init();
}

KDataModelItem::~KDataModelItem() = default;

void KDataModelItem::init()
{
    createTabMgr();
}

void KDataModelItem::createTabMgr()
{
    m_tabMgrFrame = new KDataTabMgrFrame(nullptr);
}

} // namespace KMODDATA
