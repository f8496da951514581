// The tab widget: hook order when tabs are switched, the first selection's
// leave of the default page, removal fallback, the help pop-up and sizes.
#include "kshared/ktabbaseframe.h"
#include "kshared/ktabbutton.h"
#include "kshared/ktabhelpbutton.h"
#include "kshared/ktabwidget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

using namespace KSHARED;

namespace {

// One log for every page, so the order across pages shows.
class Page : public KTabBaseFrame
{
public:
    // The page keeps the raw pointer and writes through it for as long as it lives, so the list
    // must outlive every page. Here the list is a member of the test class, while the tab widgets
    // are locals of single tests.
    Page(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
        // Each page listens to its own signals, so signals and hook calls land in one list in the
        // order they really happen.
        connect(this, &KTabBaseFrame::signalFrameShow, this, [this] { *m_log << m_name + ":show"; });
        connect(this, &KTabBaseFrame::signalFrameHide, this, [this] { *m_log << m_name + ":hide"; });
    }
    bool logShowHide = false;

protected:
    // The three hook overrides only log and do not call the base versions.
    void enterIntoFrame() override { *m_log << m_name + ":enter"; }
    void leaveFromFrame() override { *m_log << m_name + ":leave"; }
    void firstEnterIntoFrame() override { *m_log << m_name + ":first"; }

private:
    QString m_name;
    QStringList *m_log;
};

// Keeps the leave, first and enter entries and drops the signals, for tests that check the hooks
// alone. For example "a:leave", "a:hide", "b:show", "b:enter" becomes "a:leave", "b:enter".
QStringList hooksOnly(const QStringList &log)
{
    QStringList out;
    for (const QString &entry : log) {
        if (!entry.endsWith(":show") && !entry.endsWith(":hide"))
            out << entry;
    }
    return out;
}

} // namespace

// QtTest runs each private slot as a test. Each one builds its own tab widget on the stack, so no
// tabs carry over from one test to the next, and the shared log is emptied in between.
class TestKTabWidget : public QObject
{
    Q_OBJECT

private:
    QStringList m_log;

    // Tabs added in the order given; names double as titles.
    void addTabs(KTabWidget &tabs, const QStringList &names, QMap<QString, QPointer<Page>> *pages = nullptr)
    {
        for (const QString &name : names) {
            // The page is created without a parent and handed to the tab widget. The QPointer in
            // the map turns null once the page is deleted, so a test can check for that without
            // touching a dead object.
            auto *page = new Page(name, &m_log);
            tabs.addTabWidget(name, name.toUpper(), page);
            if (pages != nullptr)
                pages->insert(name, page);
        }
    }

private slots:
    // QtTest calls this before every test and every data row, so each row of switchSequences also
    // starts with an empty log.
    void init() { m_log.clear(); }

    void beforeFirstSelection()
    {
        KTabWidget tabs;
        QMap<QString, QPointer<Page>> pages;
        addTabs(tabs, {"a", "b"}, &pages);
        QVERIFY(tabs.getSelectedTabName().isEmpty());
        // Nothing is selected yet, but the stack already shows the first page added. That gap
        // between shown and selected is why the first switch runs a leave hook on a page that was
        // never entered.
        auto *stack = tabs.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        QCOMPARE(stack->currentWidget(), pages["a"].data());
        QVERIFY(hooksOnly(m_log).isEmpty());
    }

    void switchSequences_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QStringList>("hooks");
        QTest::newRow("first switch leaves the default page, even when it is the chosen one")
            << QStringList{"a"} << QStringList{"a:leave", "a:first", "a:enter"};
        QTest::newRow("first switch to another tab leaves the default page")
            << QStringList{"b"} << QStringList{"a:leave", "b:first", "b:enter"};
        // The three expected hooks all come from the first switch; the second one adds none.
        QTest::newRow("selected tab again runs nothing")
            << QStringList{"a", "a"} << QStringList{"a:leave", "a:first", "a:enter"};
        QTest::newRow("unknown name runs nothing")
            << QStringList{"a", "zz"} << QStringList{"a:leave", "a:first", "a:enter"};
        // "a:first" appears once only: the third switch gives "b:leave" and then "a:enter"
        // directly.
        QTest::newRow("back and forth: the second entry skips the one-time hook")
            << QStringList{"a", "b", "a"}
            << QStringList{"a:leave", "a:first", "a:enter", "a:leave", "b:first", "b:enter", "b:leave",
                           "a:enter"};
    }
    void switchSequences()
    {
        QFETCH(QStringList, switches);
        QFETCH(QStringList, hooks);
        KTabWidget tabs;
        addTabs(tabs, {"a", "b", "c"});
        for (const QString &name : switches)
            tabs.switchToTab(name);
        QCOMPARE(hooksOnly(m_log), hooks);
        // The expected selection is the last known name in the list. For {"a", "zz"} the loop
        // stores "a" and skips "zz", so an unknown name must neither clear nor replace the
        // selection.
        QCOMPARE(tabs.getSelectedTabName(), switches.first() == "zz" ? QString() : [&] {
            QString last;
            for (const QString &s : switches)
                if (s != "zz")
                    last = s;
            return last;
        }());
    }

    void selectedButtonIsDisabled()
    {
        KTabWidget tabs;
        addTabs(tabs, {"a", "b"});
        tabs.switchToTab("b");
        const auto buttons = tabs.findChildren<KTabButton *>();
        QCOMPARE(buttons.size(), 2);
        // The selected tab's button is the disabled one; every other button stays clickable.
        for (KTabButton *button : buttons)
            QCOMPARE(button->isEnabled(), button->name() != "b");
    }

    // In a shown tab widget the old page hides after its leave hook and the
    // new one shows before its enter hooks.
    void showHideBetweenHooks()
    {
        KTabWidget tabs;
        addTabs(tabs, {"a", "b"});
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        tabs.switchToTab("a");
        // Selecting "a" first and then clearing the log keeps the leave of the default page and
        // the first entry of "a" out of the comparison.
        m_log.clear();
        tabs.switchToTab("b");
        QCOMPARE(m_log, (QStringList{"a:leave", "a:hide", "b:show", "b:first", "b:enter"}));
    }

    void removeSelectedFallsBackToFirstName()
    {
        KTabWidget tabs;
        QMap<QString, QPointer<Page>> pages;
        // Added first is "m", but "b" sorts first.
        addTabs(tabs, {"m", "x", "b"}, &pages);
        tabs.switchToTab("x");
        m_log.clear();
        tabs.removeTabWidget("x");
        // The pointer is null with no event loop run in between, so the removal has to delete the
        // page at once. A deferred delete would fail here.
        QVERIFY(pages["x"].isNull());
        // The fallback goes by name and not by the order of adding: of the remaining "m" and "b",
        // it picks "b".
        QCOMPARE(tabs.getSelectedTabName(), QStringLiteral("b"));
        // The stack shows its next page once the selected one is gone, and
        // that page is the one left before "b" is entered.
        QCOMPARE(hooksOnly(m_log), (QStringList{"b:leave", "b:first", "b:enter"}));
        QCOMPARE(tabs.findChildren<KTabButton *>().size(), 2);
    }

    void removeOtherTabKeepsSelection()
    {
        KTabWidget tabs;
        addTabs(tabs, {"a", "b"});
        tabs.switchToTab("b");
        m_log.clear();
        tabs.removeTabWidget("a");
        QCOMPARE(tabs.getSelectedTabName(), QStringLiteral("b"));
        // Removing a tab that is not selected must not leave or enter any page.
        QVERIFY(hooksOnly(m_log).isEmpty());
        tabs.removeTabWidget("b");
        // With the last tab gone there is no fallback, so the selected name becomes empty.
        QVERIFY(tabs.getSelectedTabName().isEmpty());
        tabs.removeTabWidget("nothing");
    }

    void takeWidgetHandsThePageOver()
    {
        KTabWidget tabs;
        QMap<QString, QPointer<Page>> pages;
        addTabs(tabs, {"a", "b"}, &pages);
        // Taking a page detaches it from the tab widget: it has no parent afterwards, the caller
        // owns it, and a second take of the same name gives null.
        QWidget *taken = tabs.takeWidget("b");
        QCOMPARE(taken, pages["b"].data());
        QVERIFY(taken->parent() == nullptr);
        QVERIFY(tabs.takeWidget("b") == nullptr);
        // The button stays; selecting it still leaves the shown page.
        tabs.switchToTab("b");
        QCOMPARE(tabs.getSelectedTabName(), QStringLiteral("b"));
        // Nothing else deletes the page once it has been taken.
        delete taken;
    }

    void setTabWidgetRegistersWithoutButton()
    {
        KTabWidget tabs;
        addTabs(tabs, {"a"});
        auto *replacement = new Page("r", &m_log);
        // Registering under a name that has a button swaps the page behind that button. The old
        // page is still the one shown, so it gets the leave hook before "r" is entered.
        tabs.setTabWidget("a", replacement);
        tabs.switchToTab("a");
        QCOMPARE(hooksOnly(m_log), (QStringList{"a:leave", "r:first", "r:enter"}));
        QCOMPARE(tabs.findChildren<KTabButton *>().size(), 1);

        // Pages without buttons do not push a later tab past the help button.
        tabs.setTabWidget("x1", new Page("x1", &m_log));
        tabs.setTabWidget("x2", new Page("x2", &m_log));
        tabs.addTabWidget("b", "B", new Page("b", &m_log));
        auto *row = tabs.findChild<QWidget *>(QStringLiteral("tabBackWidget"))->layout();
        // indexOf gives -1 for a widget outside the layout, so a help button missing from the row
        // fails the comparison below as well.
        const int help = row->indexOf(tabs.findChild<KTabHelpButton *>(QStringLiteral("btnHelp")));
        for (KTabButton *button : tabs.findChildren<KTabButton *>())
            QVERIFY(row->indexOf(button) < help);
    }

    void helpPopup()
    {
        KTabWidget tabs;
        tabs.resize(500, 300);
        auto *help = tabs.findChild<KTabHelpButton *>(QStringLiteral("btnHelp"));
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QVERIFY(!help->isVisible());

        auto *popup = new QLabel(QStringLiteral("帮助"));
        tabs.addHelp(popup);
        QCOMPARE(popup->parentWidget(), &tabs);
        QVERIFY(help->isVisible());
        QVERIFY(!popup->isVisible());

        QEvent enter(QEvent::Enter);
        // sendEvent delivers before it returns, so the pop-up can be checked on the next line
        // without moving the real pointer.
        QCoreApplication::sendEvent(help, &enter);
        QVERIFY(popup->isVisible());
        // The pop-up is a child of the tab widget, so the button's corner is mapped into that
        // widget's coordinates. The pop-up's top left corner goes there.
        QCOMPARE(popup->pos(), help->mapTo(&tabs, help->rect().bottomRight()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(help, &leave);
        QVERIFY(!popup->isVisible());
    }

    void sizeHints()
    {
        KTabButton empty;
        const QFontMetrics fm(empty.font());
        // A button without text is measured as if it read "X", so it never shrinks to the bare
        // margin. The width is the text plus 12 and the height is 28: text 40 wide gives 52 by 28.
        QCOMPARE(empty.sizeHint(), QSize(fm.size(Qt::TextShowMnemonic, "X").width() + 12, 28));
        KTabButton titled;
        titled.setText(QStringLiteral("修改密码"));
        QCOMPARE(titled.sizeHint(),
                 QSize(fm.size(Qt::TextShowMnemonic, QStringLiteral("修改密码")).width() + 12, 28));
    }

    void titleHeightAndBackWidgets()
    {
        KTabWidget tabs;
        tabs.setTitleHeight(36);
        auto *row = tabs.findChild<QWidget *>(QStringLiteral("tabBackWidget"));
        // Equal minimum and maximum fix the row's height, so the layout cannot stretch or squeeze
        // it.
        QCOMPARE(row->minimumHeight(), 36);
        QCOMPARE(row->maximumHeight(), 36);
        auto *extra = new QLabel(QStringLiteral("x"));
        tabs.addWidgetBack(extra);
        // A null widget has to be accepted without a crash.
        tabs.addWidgetBack(nullptr);
        QCOMPARE(extra->parentWidget(), row);
        // An unknown property reads as an invalid QVariant, so this fails unless the property is
        // really set.
        QCOMPARE(tabs.property("KTabWidget"), QVariant(true));
    }
};

QTEST_MAIN(TestKTabWidget)
#include "test_ktabwidget.moc"
