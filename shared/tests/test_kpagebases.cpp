// Page bases: the hook order of the three bases, the event signals of tab
// pages, and the drill-down stack's breadcrumb and go-back.
#include "kshared/kprogressivecontentframe.h"
#include "kshared/kprogressiveframe.h"
#include "kshared/ktabbaseframe.h"
#include "kshared/kvtabbaseframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace KSHARED;

namespace {

// Records the hooks in the order they are called, so a test can compare the whole sequence. The
// hooks are protected, which is why a subclass is needed to see them.
class TabPage : public KTabBaseFrame
{
public:
    QStringList calls;
    using KTabBaseFrame::KTabBaseFrame;

protected:
    void enterIntoFrame() override { calls << "enter"; }
    void leaveFromFrame() override { calls << "leave"; }
    void firstEnterIntoFrame() override { calls << "first"; }
};

class VTabPage : public KVTabBaseFrame
{
public:
    QStringList calls;
    using KVTabBaseFrame::KVTabBaseFrame;

protected:
    void enterIntoFrame() override { calls << "enter"; }
    void leaveFromFrame() override { calls << "leave"; }
    void firstEnterIntoFrame() override { calls << "first"; }
};

class DrillPage : public KProgressiveContentFrame
{
public:
    QStringList calls;
    // With titled false, setTitle is never called, which is a different case from setting an empty
    // title.
    explicit DrillPage(const QString &title = QString(), bool titled = true)
    {
        if (titled)
            setTitle(title);
    }

protected:
    void enterIntoFrame() override { calls << "enter"; }
    // The spelling is that of the base's virtual method; correcting it here alone would stop the
    // override from compiling.
    void leaveFraomFrame() override { calls << "leave"; }
    void firstEnterIntoFrame() override { calls << "first"; }
};

// A drill page that overrides nothing: the empty hooks must be callable.
class BarePage : public KProgressiveContentFrame
{
};

// Plays a string of steps on a fresh page: E enters, any other character leaves. ELE therefore
// gives first, enter, leave, enter. Being a template, it drives page types whose bases differ, as
// long as they offer enterFrame, leaveFrame and calls.
template <class Page>
QStringList runSteps(const QString &steps)
{
    Page page;
    for (const QChar step : steps) {
        if (step == 'E')
            page.enterFrame();
        else
            page.leaveFrame();
    }
    return page.calls;
}

// The two lists run in parallel: entry i of sheets is the shade of entry i of texts.
struct Row {
    QStringList texts;
    QStringList sheets;
};

// Reads the labels in layout order, separators included. Each item of the layout has to be a
// QLabel, since the cast is not checked. A label counts as dark when its style sheet holds
// #222222, and as grey otherwise.
Row breadcrumb(KProgressiveFrame &frame)
{
    Row row;
    auto *layout = frame.findChild<QHBoxLayout *>(QStringLiteral("labLayout"));
    for (int i = 0; i < layout->count(); ++i) {
        auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget());
        row.texts << label->text();
        row.sheets << (label->styleSheet().contains("#222222") ? "dark" : "grey");
    }
    return row;
}

bool goBackShown(KProgressiveFrame &frame)
{
    // The frame is never shown in these tests, so isVisible() would be false throughout;
    // isHidden() tells whether the button itself was hidden.
    return !frame.findChild<QPushButton *>(QStringLiteral("buttonGoBack"))->isHidden();
}

// The click is handled before the call returns, so callers can check the stack straight away.
void goBack(KProgressiveFrame &frame)
{
    frame.findChild<QPushButton *>(QStringLiteral("buttonGoBack"))->click();
}

} // namespace

class TestKPageBases : public QObject
{
    Q_OBJECT

private slots:
    void hookOrder_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("first entry runs the one-time hook first") << "E" << QStringList{"first", "enter"};
        QTest::newRow("second entry runs enter alone") << "EE" << QStringList{"first", "enter", "enter"};
        // The one-time hook belongs to the page's whole life: leaving does not arm it again.
        QTest::newRow("leave between entries changes nothing")
            << "ELE" << QStringList{"first", "enter", "leave", "enter"};
        // A leave before any entry still reaches its hook and does not use up the one-time hook.
        QTest::newRow("leave before any entry") << "LE" << QStringList{"leave", "first", "enter"};
    }
    void hookOrder()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, calls);
        // All three bases must follow the same table, so a change to the order in one of them
        // shows up here.
        QCOMPARE(runSteps<TabPage>(steps), calls);
        QCOMPARE(runSteps<VTabPage>(steps), calls);
        QCOMPARE(runSteps<DrillPage>(steps), calls);
    }

    void emptyDrillHooks()
    {
        // The page lives on the stack, so the mark is only set and read here; deletion is tested
        // through a frame further down.
        BarePage page;
        page.enterFrame();
        page.leaveFrame();
        page.enterFrame();
        QVERIFY(!page.deleteAfterLeave());
        page.setDeleteAfterLeave();
        QVERIFY(page.deleteAfterLeave());
    }

    void vtabProperty()
    {
        VTabPage page;
        QCOMPARE(page.property("KVTabBaseFrame"), QVariant(true));
    }

    // Every event gives its signal before the frame handles it.
    void tabPageEventSignals_data()
    {
        QTest::addColumn<int>("type");
        // Signals are kept in their text form so that a table can hold them. A misspelt one is
        // found only at run time, when the spy counts nothing.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("show") << int(QEvent::Show) << QByteArray(SIGNAL(signalFrameShow()));
        QTest::newRow("hide") << int(QEvent::Hide) << QByteArray(SIGNAL(signalFrameHide()));
        QTest::newRow("activate") << int(QEvent::WindowActivate) << QByteArray(SIGNAL(signalFrameActivate()));
        QTest::newRow("deactivate") << int(QEvent::WindowDeactivate)
                                    << QByteArray(SIGNAL(signalFrameDeactivate()));
    }
    void tabPageEventSignals()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, signal);
        TabPage page;
        QSignalSpy spy(&page, signal.constData());
        QSignalSpy others(&page, SIGNAL(signalFrameShow()));
        // A bare event with only a type, sent straight to the page without any window. It goes out
        // twice and must be reported twice, so the page does not filter repeats.
        QEvent e{QEvent::Type(type)};
        e.ignore();
        QCoreApplication::sendEvent(&page, &e);
        QCoreApplication::sendEvent(&page, &e);
        QCOMPARE(spy.count(), 2);
        // In the show row this second spy watches the very signal under test, so it is checked
        // only for the other types.
        if (type != QEvent::Show)
            QCOMPARE(others.count(), 0);
    }

    void tabPageShowHideFollowsVisibility()
    {
        QWidget window;
        // As a child of the window the page appears along with it, so one show() on the window
        // must give exactly one signal.
        auto *page = new TabPage(&window);
        QSignalSpy shown(page, &KTabBaseFrame::signalFrameShow);
        QSignalSpy hidden(page, &KTabBaseFrame::signalFrameHide);
        window.show();
        QCOMPARE(shown.count(), 1);
        page->hide();
        QCOMPARE(hidden.count(), 1);
        // Hooks are the driver's business: showing calls none.
        QVERIFY(page->calls.isEmpty());
    }

    void rootOnlyShowsNoBreadcrumb()
    {
        KProgressiveFrame frame;
        auto *root = new DrillPage(QStringLiteral("根"));
        // Setting the root page makes it current but adds no title to the breadcrumb, shows no
        // back button and calls no hook.
        frame.setDefaultFrame(root);
        auto *stack = frame.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        QCOMPARE(stack->currentWidget(), root);
        QVERIFY(breadcrumb(frame).texts.isEmpty());
        QVERIFY(!goBackShown(frame));
        QVERIFY(root->calls.isEmpty());
    }

    void drillDownAndBack()
    {
        KProgressiveFrame frame;
        frame.setDefaultFrame(new DrillPage(QStringLiteral("根")));
        auto *first = new DrillPage(QStringLiteral("班级"));
        // A QPointer turns null when its page is deleted, which lets the test look at the page
        // after going back without touching freed memory.
        QPointer<DrillPage> second = new DrillPage(QStringLiteral("幼儿"));
        frame.goDeepFrame(first);
        frame.goDeepFrame(second);
        auto *stack = frame.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        QCOMPARE(stack->currentWidget(), second.data());
        // The root's title is left out: two levels down give two titles with a slash between them,
        // and only the last, the current page, is dark.
        QCOMPARE(breadcrumb(frame).texts, (QStringList{"班级", "/", "幼儿"}));
        QCOMPARE(breadcrumb(frame).sheets, (QStringList{"grey", "grey", "dark"}));
        QVERIFY(goBackShown(frame));

        goBack(frame);
        // No event loop runs between the click and this check, so the page has to be deleted at
        // once and not by a deferred delete.
        QVERIFY(second.isNull());
        QCOMPARE(stack->currentWidget(), first);
        QCOMPARE(breadcrumb(frame).texts, QStringList{"班级"});
        QCOMPARE(breadcrumb(frame).sheets, QStringList{"dark"});
        QVERIFY(goBackShown(frame));
        // Going back calls no hook of the page that shows again.
        QVERIFY(first->calls.isEmpty());

        // From one level deep this returns to the root. The page held in first leaves the stack
        // too, so that pointer is not used again.
        goBack(frame);
        QCOMPARE(stack->count(), 1);
        QVERIFY(breadcrumb(frame).texts.isEmpty());
        QVERIFY(!goBackShown(frame));
    }

    void untitledPageGetsEmptyLabel()
    {
        KProgressiveFrame frame;
        frame.setDefaultFrame(new DrillPage);
        // A page that never got a title still takes its place: an empty label and the slash after
        // it, so later titles keep their position.
        frame.goDeepFrame(new DrillPage(QString(), false));
        frame.goDeepFrame(new DrillPage(QStringLiteral("详情")));
        QCOMPARE(breadcrumb(frame).texts, (QStringList{"", "/", "详情"}));
    }

    void markedAndUnmarkedPagesAreDeleted()
    {
        KProgressiveFrame frame;
        frame.setDefaultFrame(new DrillPage);
        QPointer<DrillPage> page = new DrillPage(QStringLiteral("a"));
        frame.goDeepFrame(page);
        goBack(frame);
        QVERIFY(page.isNull());
        // The same pointer is used for a second page, this time with the mark set. Both end up
        // deleted, so going back does not depend on the mark.
        page = new DrillPage(QStringLiteral("b"));
        page->setDeleteAfterLeave();
        frame.goDeepFrame(page);
        goBack(frame);
        QVERIFY(page.isNull());
    }
};

// The pages are widgets, so the tests need a QApplication.
QTEST_MAIN(TestKPageBases)
#include "test_kpagebases.moc"
