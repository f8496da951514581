#include "kdatatabmgrframe.h"

namespace KMODDATA {

KDataTabMgrFrame::KDataTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KDataTabMgrFrame::~KDataTabMgrFrame() = default;

void KDataTabMgrFrame::init()
{
    createTabItems();
}

void KDataTabMgrFrame::createTabItems()
{
}

} // namespace KMODDATA
