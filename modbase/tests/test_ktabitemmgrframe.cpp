// Tab bar of a module: the contract a module's createTabItems keeps, the
// selection road through the hub, the default and the remembered tab of
// each module, and the look of a tab button.
#include "kmodbase/kmodmgrsignals.h"
#include "kmodbase/ktabitem.h"
#include "kmodbase/ktabitemmgrframe.h"

#include "kshared/kvtabbaseframe.h"

#include <QSignalSpy>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace KMODBASE;

namespace {

// Gives the maps a real page to hold. Its hooks do nothing, as the tab bar only announces a
// selection and does not enter pages.
class FakePage : public KSHARED::KVTabBaseFrame
{
public:
    using KSHARED::KVTabBaseFrame::KVTabBaseFrame;

protected:
    void enterIntoFrame() override {}
    void leaveFromFrame() override {}
};

// A module's tab manager as the feature modules write it.
class FakeTabMgr : public KTabItemMgrFrame
{
    Q_OBJECT
public:
    FakeTabMgr(const QList<QPair<QString, QString>> &tabs, QWidget *parent = nullptr)
        : KTabItemMgrFrame(parent)
        , m_tabs(tabs)
    {
        // The base constructor could run only its own empty createTabItems(), and m_tabs was not
        // filled then, so the tabs are made here.
        init();
    }
    // The pages have no parent, so they are deleted here; the buttons became children of this
    // frame through the layout and go with it.
    ~FakeTabMgr() override { qDeleteAll(m_tabFrames); }

    // Null for a key that has no tab.
    KTabItem *button(const QString &key) const { return m_tabItems.value(key); }

protected:
    void createTabItems() override
    {
        for (int i = 0; i < m_tabs.size(); ++i) {
            const QString title = m_tabs.at(i).first;
            const QString key = m_tabs.at(i).second;
            auto *item = new KTabItem;
            item->setTitleData(title, key);
            // The string form is needed: slotTabClicked() is private in the base class, so a
            // member pointer would not compile here. A wrong signature shows only as a warning at
            // run time.
            connect(item, SIGNAL(signalTabItemClicked(const QString &)), this,
                    SLOT(slotTabClicked(const QString &)));
            auto *page = new FakePage;
            page->setObjectName(key);
            m_tabFrames.insert(key, page);
            m_tabItems.insert(key, item);
            // Inserting at i pushes the form's spacer down: after three tabs the buttons stand at
            // 0 to 2 and the spacer at 3.
            vLayout()->insertWidget(i, item);
            if (i == 0)
                m_defaultTabName = key;
        }
    }

private:
    void init() { createTabItems(); }
    QList<QPair<QString, QString>> m_tabs;
};

const QList<QPair<QString, QString>> kMonitorTabs{{"视频监控", "monitor#video_list"},
                                                   {"重点区域", "monitor#important"},
                                                   {"厨房监控", "monitor#kitchen"}};
const QList<QPair<QString, QString>> kInfoTabs{{"幼儿园", "info#kindergarten"},
                                                {"类型", "info#classification"}};

// Lists the key of each hub signal in order of emission, so one comparison checks number, order
// and content.
QStringList hubKeys(const QSignalSpy &spy)
{
    QStringList keys;
    for (const QList<QVariant> &args : spy)
        keys << args.at(0).toString();
    return keys;
}

} // namespace

class TestKTabItemMgrFrame : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        KTabItemMgrFrame bar;
        QCOMPARE(bar.objectName(), QStringLiteral("KMODBASE__KTabItemMgrFrame"));
        QCOMPARE(bar.property("KTabItemMgrFrame"), QVariant(true));
        QCOMPARE(bar.minimumWidth(), 240);
        QCOMPARE(bar.maximumWidth(), 240);
        QCOMPARE(bar.vLayout()->spacing(), 0);
        QCOMPARE(bar.vLayout()->contentsMargins(), QMargins(0, 40, 0, 0));
        // Without tabs the layout holds just the spacer from the form.
        QCOMPARE(bar.vLayout()->count(), 1);
        QVERIFY(bar.vLayout()->itemAt(0)->spacerItem() != nullptr);
        QVERIFY(bar.currentTabName().isNull());
        QVERIFY(bar.defaultTabName().isEmpty());
    }

    void moduleContract()
    {
        FakeTabMgr monitor(kMonitorTabs);
        QCOMPARE(monitor.defaultTabName(), QStringLiteral("monitor#video_list"));
        const auto pages = monitor.tabContentFrame();
        // QMap sorts by key, so the expected order is alphabetical, not the display order.
        QCOMPARE(pages.keys(), (QStringList{"monitor#important", "monitor#kitchen",
                                            "monitor#video_list"}));
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            QCOMPARE(it.value()->objectName(), it.key());
        // Buttons in display order above the spacer.
        QCOMPARE(monitor.vLayout()->count(), 4);
        for (int i = 0; i < kMonitorTabs.size(); ++i) {
            auto *item = qobject_cast<KTabItem *>(monitor.vLayout()->itemAt(i)->widget());
            QVERIFY(item != nullptr);
            QCOMPARE(item->getRoleData(), kMonitorTabs.at(i).second);
            QCOMPARE(item->text(), kMonitorTabs.at(i).first);
            // Created without a parent, so this shows that inserting into the layout handed the
            // button to the bar.
            QCOMPARE(item->parent(), &monitor);
        }
        QVERIFY(monitor.vLayout()->itemAt(3)->spacerItem() != nullptr);
    }

    void pressSelectsAndAnnounces()
    {
        FakeTabMgr monitor(kMonitorTabs);
        QSignalSpy clicked(monitor.button("monitor#important"), &KTabItem::signalTabItemClicked);
        QSignalSpy hub(&KModMgrSignals::_instance(), &KModMgrSignals::signalTabSelectedChanged);

        // The press alone selects, no release is needed. Button, slot and hub are connected
        // directly, so the results are there when the call returns.
        QTest::mousePress(monitor.button("monitor#important"), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(hubKeys(hub), QStringList{"monitor#important"});
        QCOMPARE(monitor.currentTabName(), QStringLiteral("monitor#important"));
        QVERIFY(monitor.button("monitor#important")->isSelectedTab());
        QVERIFY(!monitor.button("monitor#video_list")->isSelectedTab());
        QVERIFY(!monitor.button("monitor#kitchen")->isSelectedTab());

        // Pressing the selected tab announces it again, so the main window
        // leaves and re-enters the page.
        QTest::mousePress(monitor.button("monitor#important"), Qt::LeftButton);
        QCOMPARE(hubKeys(hub), (QStringList{"monitor#important", "monitor#important"}));
        QVERIFY(monitor.button("monitor#important")->isSelectedTab());
    }

    // Returning to a module shows the tab chosen there before; a module never
    // chosen shows its first tab.
    void defaultAndRememberedTabPerModule()
    {
        // Both bars share the one hub, so the spy sees their keys mixed in time order while each
        // bar remembers its own tab.
        FakeTabMgr monitor(kMonitorTabs);
        FakeTabMgr info(kInfoTabs);
        QSignalSpy hub(&KModMgrSignals::_instance(), &KModMgrSignals::signalTabSelectedChanged);

        monitor.updateDefaultTab();
        QCOMPARE(hubKeys(hub), QStringList{"monitor#video_list"});
        QVERIFY(monitor.button("monitor#video_list")->isSelectedTab());

        QTest::mousePress(monitor.button("monitor#kitchen"), Qt::LeftButton);
        // Info has no current tab yet and falls back to its default, info#kindergarten.
        info.updateDefaultTab();
        QTest::mousePress(info.button("info#classification"), Qt::LeftButton);
        // Both bars now have a choice to return to: monitor repeats kitchen and info repeats
        // classification, the last two keys expected below.
        monitor.updateDefaultTab();
        info.updateDefaultTab();

        QCOMPARE(hubKeys(hub), (QStringList{"monitor#video_list", "monitor#kitchen",
                                            "info#kindergarten", "info#classification",
                                            "monitor#kitchen", "info#classification"}));
        QVERIFY(monitor.button("monitor#kitchen")->isSelectedTab());
        QVERIFY(!monitor.button("monitor#video_list")->isSelectedTab());
        // Choosing tabs changes the current tab, not the default.
        QCOMPARE(monitor.defaultTabName(), QStringLiteral("monitor#video_list"));
    }

    void managerWithoutTabsDoesNothing()
    {
        KTabItemMgrFrame bar;
        QSignalSpy hub(&KModMgrSignals::_instance(), &KModMgrSignals::signalTabSelectedChanged);
        // Current and default names are both empty, so no branch is taken and the hub stays
        // silent.
        bar.updateDefaultTab();
        QCOMPARE(hub.count(), 0);
        QVERIFY(bar.currentTabName().isEmpty());
    }

    void tabButtonLook_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("pen");
        QTest::newRow("selected") << true << QColor("#EBEDF0") << QColor("#418BFA");
        QTest::newRow("not selected") << false << QColor("#F5F6F7") << QColor("#1F233E");
    }

    void tabButtonLook()
    {
        QFETCH(bool, selected);
        QFETCH(QColor, fill);
        QFETCH(QColor, pen);

        KTabItem item;
        QCOMPARE(item.property("KTabItem"), QVariant(true));
        QCOMPARE(item.cursor().shape(), Qt::PointingHandCursor);
        // The button is never shown, so it gets a fixed size for the picture; at height 50 the
        // middle row is 25.
        item.resize(240, 50);
        // Block characters give solid areas of the pen colour, so single pixels can be compared
        // without edge smoothing.
        item.setTitleData(QStringLiteral("█████"), QStringLiteral("health#bodyTemMeasure"));
        // Selection goes by key comparison, so a foreign key makes the button unselected.
        item.setSelectedTab(selected ? QStringLiteral("health#bodyTemMeasure")
                                     : QStringLiteral("health#other"));
        QCOMPARE(item.isSelectedTab(), selected);

        const QImage image = item.grab().toImage();
        // The text starts 31 pixels from the left edge: the strip before it
        // is all fill (short of one pixel of smoothing), the glyphs begin
        // right after it.
        for (int x = 0; x < 30; ++x)
            for (int y = 0; y < 50; y += 7)
                QVERIFY2(image.pixelColor(x, y) == fill, qPrintable(QString("%1,%2").arg(x).arg(y)));
        // Vertically centred: the middle row holds text in the pen's colour,
        // the top row holds none.
        bool penInMiddle = false;
        bool textAtTop = false;
        // Covers the text rectangle from its left edge at 31 to the last column, 239.
        for (int x = 31; x < 240; ++x) {
            penInMiddle = penInMiddle || image.pixelColor(x, 25) == pen;
            textAtTop = textAtTop || image.pixelColor(x, 1) != fill;
        }
        QVERIFY(penInMiddle);
        // Two pixels past the start of the text: a centred title would still show fill here, so
        // this pins the left alignment.
        QCOMPARE(image.pixelColor(33, 25), pen);
        QVERIFY(!textAtTop);
    }
};

QTEST_MAIN(TestKTabItemMgrFrame)
#include "test_ktabitemmgrframe.moc"
