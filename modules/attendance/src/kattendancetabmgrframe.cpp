#include "kattendancetabmgrframe.h"

namespace MODATTENDANCE {

KAttendanceTabMgrFrame::KAttendanceTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KAttendanceTabMgrFrame::~KAttendanceTabMgrFrame() = default;

void KAttendanceTabMgrFrame::init()
{
    createTabItems();
}

void KAttendanceTabMgrFrame::createTabItems()
{
}

} // namespace MODATTENDANCE
