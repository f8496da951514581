/*
 * Builds the tab bar from a table while the frame is constructed. Each row yields a clickable item
 * and a page, stored under the same key in m_tabItems and m_tabFrames, and the item's click signal
 * goes to slotTabClicked. The web tabs share one page class and differ by the number in their
 * "type" property.
 */
#include "kdatatabmgrframe.h"

#include "kdatagartenframe.h"
#include "kdatahealthframe.h"

#include "kmodbase/ktabitem.h"
#include "kmodbase/kwebviewextendframe.h"

#include <QVBoxLayout>
#include <QVariant>

namespace KMODDATA {

KDataTabMgrFrame::KDataTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KDataTabMgrFrame::~KDataTabMgrFrame() = default;

void KDataTabMgrFrame::init()
{
    // In a constructor the virtual call stays in this class, so an override in a subclass would
    // not run.
    createTabItems();
}

void KDataTabMgrFrame::createTabItems()
{
    struct Tab {
        const char *title;
        const char *key;
        int webType; // 0: a page of this module
    };
    // The loop picks the page class by index, so the module's own pages must stay in rows 0 and 1;
    // row 0 also gives the default key.
    const Tab tabs[] = {
        {"幼儿园统计", "data#garten", 0},
        {"健康统计", "data#health", 0},
        {"体温测量统计", "data#thermoStatis", KMODBASE::KWebPage_BodyTemperatureStatis},
        {"消毒统计", "data#disinfectStatis", KMODBASE::KWebPage_DisinfectStatis},
    };
    const QString defaultKey = QLatin1String(tabs[0].key);
    for (int index = 0; index < int(sizeof(tabs) / sizeof(tabs[0])); ++index) {
        const QString title = QString::fromUtf8(tabs[index].title);
        const QString key = QLatin1String(tabs[index].key);
        auto *item = new KMODBASE::KTabItem(nullptr);
        item->setTitleData(title, key);
        connect(item, SIGNAL(signalTabItemClicked(const QString &)), this, SLOT(slotTabClicked(const QString &)));
        QWidget *page = nullptr;
        if (index == 0)
            page = new KDataGartenFrame(nullptr);
        else if (index == 1)
            page = new KDataHealthFrame(nullptr);
        else
            page = new KMODBASE::KWebViewExtendFrame(nullptr);
        page->setObjectName(key);
        if (auto *frame = qobject_cast<KSHARED::KVTabBaseFrame *>(page))
            m_tabFrames.insert(key, frame);
        m_tabItems.insert(key, item);
        vLayout()->insertWidget(index, item, 0);
        if (tabs[index].webType != 0)
            m_tabFrames.value(key)->setProperty("type", QVariant(tabs[index].webType));
        if (index == 0)
            m_defaultTabName = defaultKey;
    }
    m_defaultTabName = defaultKey;
}

} // namespace KMODDATA
