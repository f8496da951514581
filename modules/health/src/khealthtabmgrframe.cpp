/*
 * Builds each tab from a table row: a clickable item for the bar and a page, both filed under the
 * same key. Everything is created at once in the constructor, so KHealthFileFrame posts its
 * kindergarten request as soon as the bar is built, whichever tab is shown.
 */
#include "khealthtabmgrframe.h"

#include "khealthfileframe.h"
#include "khealthrecordframe.h"

#include "kmodbase/ktabitem.h"
#include "kmodbase/kwebviewextendframe.h"

#include <QVBoxLayout>

namespace KMODHEALTH {

KHealthTabMgrFrame::KHealthTabMgrFrame(QWidget *parent)
    : KTabItemMgrFrame(parent)
{
    init();
}

KHealthTabMgrFrame::~KHealthTabMgrFrame() = default;

void KHealthTabMgrFrame::init()
{
    createTabItems();
}

void KHealthTabMgrFrame::createTabItems()
{
    struct Tab {
        const wchar_t *title;
        const char *key;
        int webType; // 0: one of the module's own pages
    };
    // The first two rows must stay in this order, because the loop picks the page class by
    // position; webType does not decide it.
    const Tab tabs[] = {
        {L"全日观察记录", "health#ObservationRecords", 0},
        {L"宝宝健康档案", "health#BabyFile", 0},
        {L"体温测量记录", "health#bodyTemMeasure", KMODBASE::KWebPage_BodyTemperature},
        {L"消毒卫生记录", "health#disinfectHygiene", KMODBASE::KWebPage_DisinfectHygiene},
        {L"无感测温记录", "health#HotViewDetail", KMODBASE::KWebPage_HotViewDetail},
    };
    int index = 0;
    for (const Tab &tab : tabs) {
        const QString key = QLatin1String(tab.key);
        auto *item = new KMODBASE::KTabItem(nullptr);
        item->setTitleData(QString::fromWCharArray(tab.title), key);
        connect(item, SIGNAL(signalTabItemClicked(const QString &)), this, SLOT(slotTabClicked(const QString &)));
        KSHARED::KVTabBaseFrame *page = nullptr;
        if (index == 0)
            page = new KHealthRecordFrame(nullptr);
        else if (index == 1)
            page = new KHealthFileFrame(nullptr);
        else
            page = new KMODBASE::KWebViewExtendFrame(nullptr);
        page->setObjectName(key);
        m_tabFrames.insert(key, page);
        m_tabItems.insert(key, item);
        // The layout gives the item its parent widget; the page is put in no layout here and is
        // still without a parent.
        vLayout()->insertWidget(index, item, 0);
        if (index == 0)
            m_defaultTabName = key;
        if (tab.webType != 0)
            m_tabFrames.value(key)->setProperty("type", tab.webType);
        ++index;
    }
}

} // namespace KMODHEALTH
