/*
 * Fills the base class's vertical tab bar while the constructor runs. Each tab is a clickable item
 * plus a page, stored in two base-class maps under the same key, which is also the page's object
 * name. An item's click goes to the inherited slotTabClicked. Pages are only constructed here, not
 * entered.
 */
#include "kattendancetabmgrframe.h"

#include "kattendancebabyframe.h"
#include "kattendanceequipmentframe.h"
#include "kattendanceteacherframe.h"

#include "kmodbase/ktabitem.h"

#include <QVBoxLayout>

namespace MODATTENDANCE {

KAttendanceTabMgrFrame::KAttendanceTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KAttendanceTabMgrFrame::~KAttendanceTabMgrFrame() = default;

void KAttendanceTabMgrFrame::init()
{
    // Called during construction, so the version of this class runs, not an override in a further
    // subclass.
    createTabItems();
}

void KAttendanceTabMgrFrame::createTabItems()
{
    // Keys keep their case: "attendance#Baby" has a capital B.
    const struct {
        const char *key;
        QString title;
    } tabs[] = {{"attendance#equipment", QStringLiteral("考勤设备")},
                {"attendance#teacher", QStringLiteral("教师考勤")},
                {"attendance#Baby", QStringLiteral("宝宝考勤")}};
    // The bound and the if chain below depend on the table's order: a moved row would give its key
    // and title to another page.
    for (int index = 0; index < 3; ++index) {
        const QString key = QLatin1String(tabs[index].key);
        auto *item = new KMODBASE::KTabItem(nullptr);
        item->setTitleData(tabs[index].title, key);
        connect(item, SIGNAL(signalTabItemClicked(const QString &)), this, SLOT(slotTabClicked(const QString &)));
        KSHARED::KVTabBaseFrame *page = nullptr;
        if (index == 0)
            page = new KAttendanceEquipmentFrame(nullptr);
        else if (index == 1)
            page = new KAttendanceTeacherFrame(nullptr);
        else
            page = new KAttendanceBabyFrame(nullptr);
        page->setObjectName(key);
        m_tabFrames.insert(key, page);
        m_tabItems.insert(key, item);
        vLayout()->insertWidget(index, item, 0);
        if (index == 0)
            m_defaultTabName = key;
    }
}

} // namespace MODATTENDANCE
