#include "kinfotabmgrframe.h"

namespace KMODINFO {

KInfoTabMgrFrame::KInfoTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KInfoTabMgrFrame::~KInfoTabMgrFrame() = default;

void KInfoTabMgrFrame::init()
{
    createTabItems();
}

void KInfoTabMgrFrame::createTabItems()
{
}

} // namespace KMODINFO
