#include "kmonitortabmgrframe.h"

namespace KMODMONITOR {

KMonitorTabMgrFrame::KMonitorTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KMonitorTabMgrFrame::~KMonitorTabMgrFrame() = default;

void KMonitorTabMgrFrame::init()
{
    createTabItems();
}

void KMonitorTabMgrFrame::createTabItems()
{
}

} // namespace KMODMONITOR
