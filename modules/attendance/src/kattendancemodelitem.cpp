/*
 * Builds the module's tab manager frame, without a parent, as soon as the item is constructed and
 * keeps it in m_tabMgrFrame.
 */
#include "kmodattendance/kattendancemodelitem.h"

#include "kattendancetabmgrframe.h"

namespace MODATTENDANCE {

KAttendanceModelItem::KAttendanceModelItem(QWidget *parent)
    : KModelItem(parent)
{
    init();
}

KAttendanceModelItem::~KAttendanceModelItem() = default;

void KAttendanceModelItem::init()
{
    createTabMgr();
}

void KAttendanceModelItem::createTabMgr()
{
    m_tabMgrFrame = new KAttendanceTabMgrFrame(nullptr);
}

} // namespace MODATTENDANCE
