/*
 * Creates the tab bar while the button itself is being constructed, so m_tabMgrFrame is set once
 * the constructor returns.
 */
#include "kmodhealth/khealthmodelitem.h"

#include "khealthtabmgrframe.h"

namespace KMODHEALTH {

KHealthModelItem::KHealthModelItem(QWidget *parent)
    : KModelItem(parent)
{
    init();
}

KHealthModelItem::~KHealthModelItem() = default;

void KHealthModelItem::init()
{
    createTabMgr();
}

void KHealthModelItem::createTabMgr()
{
    m_tabMgrFrame = new KHealthTabMgrFrame(nullptr);
}

} // namespace KMODHEALTH
