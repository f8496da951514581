/*
 * Builds the whole tab bar during construction: each tab gets a clickable item and a page, both
 * filed under the same key in the maps inherited from the base.
 */
#include "kinfotabmgrframe.h"

#include "kclassificationframe.h"
#include "kinfoframe.h"

#include "kmodbase/ktabitem.h"

#include <QVBoxLayout>

namespace KMODINFO {

KInfoTabMgrFrame::KInfoTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KInfoTabMgrFrame::~KInfoTabMgrFrame() = default;

void KInfoTabMgrFrame::init()
{
    // This runs inside the constructor, where the virtual call resolves to this class's version
    // even if a further class overrides it.
    createTabItems();
}

void KInfoTabMgrFrame::createTabItems()
{
    struct Tab {
        const wchar_t *title;
        const char *key;
    };
    const Tab tabs[] = {{L"幼儿园分类管理", "info#classification"}, {L"幼儿园信息查询", "info#infomation"}};
    for (int index = 0; index < 2; ++index) {
        const QString title = QString::fromWCharArray(tabs[index].title);
        const QString key = QLatin1String(tabs[index].key);
        auto *item = new KMODBASE::KTabItem(nullptr);
        item->setTitleData(title, key);
        connect(item, SIGNAL(signalTabItemClicked(const QString &)), this, SLOT(slotTabClicked(const QString &)));
        // The cast gives both branches a common type; two sibling pointer types would not compile
        // here.
        KSHARED::KVTabBaseFrame *page = index == 0 ? static_cast<KSHARED::KVTabBaseFrame *>(new KClassificationFrame(nullptr))
                                                   : new KInfoFrame(nullptr);
        page->setObjectName(key);
        m_tabFrames.insert(key, page);
        m_tabItems.insert(key, item);
        // Inserted by index, the items come before anything the layout already holds.
        vLayout()->insertWidget(index, item, 0);
        if (index == 0)
            m_defaultTabName = key;
    }
}

} // namespace KMODINFO
