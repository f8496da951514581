/*
 * Fills the tab bar from a small table of key, title and page factory. Both pages are built during
 * construction, and each page is stored under the same key as its tab item, which ties the two
 * together.
 */
#include "kschoolbustabmgrframe.h"

#include "kschoolbusframe.h"
#include "kschoolbuslocationframe.h"

#include "kmodbase/ktabitem.h"

#include <QVBoxLayout>

namespace KMODSCHOOLBUS {

KSchoolBusTabMgrFrame::KSchoolBusTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    // Called from this constructor because the base constructor cannot reach this class's
    // createTabItems.
    init();
}

KSchoolBusTabMgrFrame::~KSchoolBusTabMgrFrame() = default;

void KSchoolBusTabMgrFrame::init()
{
    createTabItems();
}

void KSchoolBusTabMgrFrame::createTabItems()
{
    struct Tab
    {
        QString key;
        QString title;
        // Lambdas without captures convert to this pointer; a page is built only when the loop
        // below calls it.
        KSHARED::KVTabBaseFrame *(*make)();
    };
    // The camera wall's page takes the wall container, creating it (and so
    // entering its camera list page) unless the shell took it earlier.
    const Tab tabs[] = {
        {QStringLiteral("schoolbus#video_list"), QStringLiteral("校车视频列表"),
         []() -> KSHARED::KVTabBaseFrame * { return new KSchoolBusFrame(nullptr); }},
        {QStringLiteral("schoolbus#location"), QStringLiteral("校车实时定位"),
         []() -> KSHARED::KVTabBaseFrame * { return new KSchoolBusLocationFrame(nullptr); }},
    };
    int index = 0;
    for (const Tab &tab : tabs) {
        auto *item = new KMODBASE::KTabItem(nullptr);
        item->setTitleData(tab.title, tab.key);
        connect(item, SIGNAL(signalTabItemClicked(const QString &)), this,
                SLOT(slotTabClicked(const QString &)));
        KSHARED::KVTabBaseFrame *page = tab.make();
        page->setObjectName(tab.key);
        m_tabFrames.insert(tab.key, page);
        m_tabItems.insert(tab.key, item);
        // Positions 0 and 1 put the items in table order, ahead of anything the layout already
        // holds. The first row also becomes the default tab.
        vLayout()->insertWidget(index, item);
        if (index == 0)
            m_defaultTabName = tab.key;
        ++index;
    }
}

} // namespace KMODSCHOOLBUS
