/*
 * Fills the module's tab bar from a fixed table of key, title and page factory. Each row yields a
 * tab item and a page, both filed under the same key, so a key identifies the pair. The table's
 * order is the order of the items in the bar.
 */
#include "kmonitortabmgrframe.h"

#include "kbrightkitchenstoveframe.h"
#include "kmonitorframe.h"
#include "ksbsuperviseframe.h"

#include "kmodbase/ktabitem.h"
#include "kshared/kvtabbaseframe.h"

#include <QVBoxLayout>

#include <functional>

namespace KMODMONITOR {

KMonitorTabMgrFrame::KMonitorTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    // createTabItems is virtual, but a call made while this constructor runs resolves to this
    // class's version.
    init();
}

KMonitorTabMgrFrame::~KMonitorTabMgrFrame() = default;

void KMonitorTabMgrFrame::init()
{
    createTabItems();
}

void KMonitorTabMgrFrame::createTabItems()
{
    struct Tab
    {
        const char *key;
        QString title;
        std::function<QWidget *()> make;
    };
    const Tab tabs[] = {
        {"monitor#video_list", QStringLiteral("园区视频列表"), [] { return new KMonitorFrame(nullptr); }},
        {"monitor#schoolbus_supervise", QStringLiteral("校车监管"),
         [] { return new KSBSuperviseFrame(nullptr); }},
        // "birght" is the key the client shell maps the page by.
        {"monitor#birght_kitchen_stove", QStringLiteral("明厨亮灶"),
         [] { return new KBrightKitchenStoveFrame(nullptr); }},
    };
    int position = 0;
    for (const Tab &tab : tabs) {
        const QString key = QLatin1String(tab.key);
        auto *item = new KMODBASE::KTabItem(nullptr);
        item->setTitleData(tab.title, key);
        // The string form of connect is matched by name at run time, so a changed signature fails
        // there and not while compiling.
        connect(item, SIGNAL(signalTabItemClicked(const QString &)), this,
                SLOT(slotTabClicked(const QString &)));
        QWidget *page = tab.make();
        page->setObjectName(key);
        if (auto *frame = qobject_cast<KSHARED::KVTabBaseFrame *>(page))
            m_tabFrames.insert(key, frame);
        m_tabItems.insert(key, item);
        vLayout()->insertWidget(position, item);
        // The default tab is the table's first row, so its key is repeated here.
        if (position == 0)
            m_defaultTabName = QStringLiteral("monitor#video_list");
        ++position;
    }
}

} // namespace KMODMONITOR
