#include "khealthtabmgrframe.h"

namespace KMODHEALTH {

KHealthTabMgrFrame::KHealthTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KHealthTabMgrFrame::~KHealthTabMgrFrame() = default;

void KHealthTabMgrFrame::init()
{
    createTabItems();
}

void KHealthTabMgrFrame::createTabItems()
{
}

} // namespace KMODHEALTH
