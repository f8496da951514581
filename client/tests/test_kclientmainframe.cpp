// The main window: geometry of its states, module and tab switching with two
// test modules, the user name from the server, the one token-failure
// question and the window buttons.
#include "kclientmainframe.h"
#include "kwindowgeometry.h"

#include "kmodbase/kmodelitem.h"
#include "kmodbase/kmodelitemcontentframe.h"
#include "kmodbase/kmodmgrsignals.h"
#include "kmodbase/ktabitem.h"
#include "kmodbase/ktabitemmgrframe.h"
#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/ksharedsignals.h"
#include "kshared/kvtabbaseframe.h"

#include "platformserver.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using vktest::PlatformServer;

namespace {

// What the test pages saw, in order.
QStringList g_events;

// Each hook writes a verb and the page's object name to g_events, for example "enter alpha#one".
// The object name must be set before the page is first entered, or the entry names nothing.
class TestPage : public KSHARED::KVTabBaseFrame
{
public:
    using KVTabBaseFrame::KVTabBaseFrame;

protected:
    void enterIntoFrame() override { g_events << "enter " + objectName(); }
    void leaveFromFrame() override { g_events << "leave " + objectName(); }
    void firstEnterIntoFrame() override { g_events << "first " + objectName(); }
};

// Records entering and leaving but not a first entry, so the content module's first showing
// appears as a single event.
class TestContent : public KMODBASE::KModelItemContentFrame
{
public:
    using KModelItemContentFrame::KModelItemContentFrame;

protected:
    void enterIntoFrame() override { g_events << "enter " + objectName(); }
    void leaveFromFrame() override { g_events << "leave " + objectName(); }
};

// A module with two tabs, "alpha#one" (the default) and "alpha#two".
class TestTabMgr : public KMODBASE::KTabItemMgrFrame
{
public:
    // Key, title and page name are one string here, so a recorded event can be compared directly
    // with the key of the tab that was pressed.
    TestTabMgr()
    {
        const QStringList keys = {QStringLiteral("alpha#one"), QStringLiteral("alpha#two")};
        for (int i = 0; i < keys.size(); ++i) {
            auto *item = new KMODBASE::KTabItem(nullptr);
            item->setTitleData(keys.at(i), keys.at(i));
            connect(item, SIGNAL(signalTabItemClicked(const QString &)), this,
                    SLOT(slotTabClicked(const QString &)));
            // Made without a parent. The checks later find these pages in the window's
            // tabContantStackedWidget, apart from the tab bar that lists them.
            auto *page = new TestPage(nullptr);
            page->setObjectName(keys.at(i));
            m_tabFrames.insert(keys.at(i), page);
            m_tabItems.insert(keys.at(i), item);
            // Inserted at i, so the tabs stay in key order and ahead of whatever the base class
            // already placed in the layout.
            vLayout()->insertWidget(i, item);
            if (i == 0)
                m_defaultTabName = keys.at(i);
        }
    }
    // An unknown key gives null, so callers pass only the two keys made above.
    KMODBASE::KTabItem *item(const QString &key) const { return m_tabItems.value(key); }
};

// Sets only the tab manager, while ContentModule sets only the content frame. That difference
// decides whether the window shows its tab area or the module's own page.
class TabModule : public KMODBASE::KModelItem
{
public:
    explicit TabModule(QWidget *parent)
        : KModelItem(parent)
    {
        m_tabMgrFrame = new TestTabMgr;
    }
};

// A module with one page and no tab bar.
class ContentModule : public KMODBASE::KModelItem
{
public:
    explicit ContentModule(QWidget *parent)
        : KModelItem(parent)
    {
        m_contentFrame = new TestContent(nullptr);
        m_contentFrame->setObjectName(QStringLiteral("beta-page"));
    }
};

// A module whose tab bar holds no page.
class EmptyTabModule : public KMODBASE::KModelItem
{
public:
    // The plain base manager has neither tabs nor a default tab name, which is the case where the
    // window has to find something else to show.
    explicit EmptyTabModule(QWidget *parent)
        : KModelItem(parent)
    {
        m_tabMgrFrame = new KMODBASE::KTabItemMgrFrame;
    }
};

} // namespace

// Each test that needs a window builds its own, but the selected module name, the event list, the
// dialog answerer and the server outlive it. init resets what one test could hand on to the next.
class TestKClientMainFrame : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;
    int m_questions = 0;
    // Read by the answerer when a dialog comes up, so a test can change the answer without
    // installing a new one. Tests that change it set it back to 1.
    int m_answer = 1;

    template <class T>
    T *child(QWidget *window, const char *name)
    {
        return window->findChild<T *>(QLatin1String(name));
    }

private slots:
    // Address, token and modules must be set before the first window, which uses them while it is
    // constructed. The factories build a new module for each window, with the parent they are
    // handed.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        KSHARED::SetServerAddr(m_server.address());
        KSHARED::SetToken(QStringLiteral("tok"));
        KMODMGR::KModuleItemMgrFrame::setModules(
            {{QStringLiteral("alpha"), QStringLiteral("A"), QString(),
              [](QWidget *p) -> KMODBASE::KModelItem * { return new TabModule(p); }},
             {QStringLiteral("beta"), QStringLiteral("B"), QString(),
              [](QWidget *p) -> KMODBASE::KModelItem * { return new ContentModule(p); }},
             {QStringLiteral("delta"), QStringLiteral("D"), QString(),
              [](QWidget *p) -> KMODBASE::KModelItem * { return new EmptyTabModule(p); }}});
        // Every modal dialog is a question here; count them.
        KSHARED::SetModalAnswerer([this](QDialog *) {
            ++m_questions;
            return std::optional<int>(m_answer);
        });
    }

    void init()
    {
        // Set again for each test, because accountName replaces this reply with its own.
        m_server.setReply(QStringLiteral("/index/getEducationInfo"),
                          PlatformServer::Reply::envelope(0, R"({"username":"园长"})"));
        g_events.clear();
        m_questions = 0;
        // The selected name is static and survives the window that set it. Left in place, the next
        // window would not start from a clean selection.
        KMODBASE::KModelItem::setSelectedName(QString());
    }

    // The window is gone by now, but its request jobs may not be. They are waited for first, then
    // the events they posted are delivered, so nothing reaches the next test.
    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        QCoreApplication::processEvents();
    }

    void geometry_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1366, 768);
        // The expected size equals three times a quarter of the available one, with the quarter
        // rounded down: 3 * 341 = 1023 and 3 * 182 = 546. The rest is split evenly: (1366 - 1023)
        // / 2 gives 171 and (728 - 546) / 2 gives 91.
        QTest::newRow("normal on 1366x728") << 0 << QRect(0, 0, 1366, 728) << QSize(0, 0)
                                            << QRect(171, 91, 1023, 546);
        // Same size as above, but centred in the available area and not on the screen: the top is
        // 40 + 91 = 131.
        QTest::newRow("task bar on top") << 0 << QRect(0, 40, 1366, 728) << QSize(0, 0)
                                         << QRect(171, 131, 1023, 546);
        // 1100 x 600 is larger than 1023 x 546, so it is used in both directions and centred anew:
        // (1366 - 1100) / 2 = 133 and (728 - 600) / 2 = 64.
        QTest::newRow("minimum wins") << 0 << QRect(0, 0, 1366, 728) << QSize(1100, 600)
                                      << QRect(133, 64, 1100, 600);
        QTest::newRow("maximised") << 1 << QRect(0, 0, 1366, 728) << QSize(0, 0) << QRect(0, 0, 1366, 728);
        // Takes the whole screen of 768 rows and ignores the available area, where maximised stays
        // within the 728 rows beside the task bar.
        QTest::newRow("full screen") << 2 << QRect(0, 0, 1366, 728) << QSize(0, 0) << screen;
    }

    void geometry()
    {
        QFETCH(int, state);
        QFETCH(QRect, available);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        // A pure calculation on the rectangles given, so the result does not depend on the screen
        // the test runs on.
        QCOMPARE(KCLIENT::WindowGeometryForState(state, QRect(0, 0, 1366, 768), available, minimum), expected);
    }

    void moduleAndTabSwitching()
    {
        // Constructing the window already opens the default module, so the first events are there
        // although the window is never shown.
        KCLIENT::KClientMainFrame window;
        // Three stacks work together: this one holds the tab pages, tabStackedWidget the tab bars,
        // and modStackedWidget shows either the frame around those two or a content module's page.
        auto *tabPages = child<QStackedWidget>(&window, "tabContantStackedWidget");
        auto *tabBars = child<QStackedWidget>(&window, "tabStackedWidget");
        auto *modStack = child<QStackedWidget>(&window, "modStackedWidget");
        auto *tabFrame = child<QWidget>(&window, "tabFrame");

        // The default module's default tab is entered once, first time first.
        // It was the stack's current page already, so it is left before.
        QCOMPARE(g_events, (QStringList{"leave alpha#one", "first alpha#one", "enter alpha#one"}));
        QCOMPARE(tabPages->currentWidget()->objectName(), QStringLiteral("alpha#one"));
        QCOMPARE(modStack->currentWidget(), tabFrame);
        // TestTabMgr has no Q_OBJECT, so only dynamic_cast can tell it from the plain manager.
        auto *mgr = dynamic_cast<TestTabMgr *>(tabBars->currentWidget());
        QVERIFY(mgr != nullptr);

        // A tab press: the old page is left before the new one is entered.
        g_events.clear();
        // A real click on the tab item, so the path from the item's signal through slotTabClicked
        // to the window is covered too. "first" is expected because alpha#two was never entered
        // before.
        QTest::mouseClick(mgr->item(QStringLiteral("alpha#two")), Qt::LeftButton);
        QCOMPARE(g_events, (QStringList{"leave alpha#one", "first alpha#two", "enter alpha#two"}));
        QCOMPARE(tabPages->currentWidget()->objectName(), QStringLiteral("alpha#two"));

        // The content module: its frame is shown and entered, the tab page
        // is not left.
        g_events.clear();
        // The new module comes first, the one selected before it second.
        emit KMODBASE::KModMgrSignals::_instance().signalItemSelectedChanged(QStringLiteral("beta"),
                                                                               QStringLiteral("alpha"));
        // Only the outer stack changes. alpha#two stays current in the stack of tab pages, which
        // explains the leave seen on the way back.
        QCOMPARE(g_events, (QStringList{"enter beta-page"}));
        QCOMPARE(modStack->currentWidget()->objectName(), QStringLiteral("beta-page"));

        // Back to the tab module: its current tab is left and entered again.
        g_events.clear();
        emit KMODBASE::KModMgrSignals::_instance().signalItemSelectedChanged(QStringLiteral("alpha"),
                                                                               QStringLiteral("beta"));
        // No "first" this time, since alpha#two was entered earlier.
        QCOMPARE(g_events, (QStringList{"leave alpha#two", "enter alpha#two"}));
        QCOMPARE(modStack->currentWidget(), tabFrame);

        // A module whose tab bar has no page: the page shown so far is left
        // and hidden behind an empty one, its tab bar is shown.
        g_events.clear();
        emit KMODBASE::KModMgrSignals::_instance().signalItemSelectedChanged(QStringLiteral("delta"),
                                                                               QStringLiteral("alpha"));
        QCOMPARE(g_events, (QStringList{"leave alpha#two"}));
        QCOMPARE(modStack->currentWidget(), tabFrame);
        // Checked before the name is read, because a stack without pages has a null current
        // widget.
        QVERIFY(tabPages->currentWidget() != nullptr);
        QCOMPARE(tabPages->currentWidget()->objectName(), QStringLiteral("emptyTabPage"));
        // Two checks together: the bar is no longer the one of alpha, and it is still a tab
        // manager, namely the bare one of EmptyTabModule.
        QVERIFY(dynamic_cast<TestTabMgr *>(tabBars->currentWidget()) == nullptr);
        QVERIFY(qobject_cast<KMODBASE::KTabItemMgrFrame *>(tabBars->currentWidget()) != nullptr);
        // Back again: the tab is entered, nothing is left twice.
        g_events.clear();
        emit KMODBASE::KModMgrSignals::_instance().signalItemSelectedChanged(QStringLiteral("alpha"),
                                                                               QStringLiteral("delta"));
        QCOMPARE(g_events, (QStringList{"enter alpha#two"}));
        QCOMPARE(tabPages->currentWidget()->objectName(), QStringLiteral("alpha#two"));

        // An unknown tab key leaves the page shown; an unknown module does
        // nothing.
        g_events.clear();
        emit KMODBASE::KModMgrSignals::_instance().signalTabSelectedChanged(QStringLiteral("gamma#x"));
        QCOMPARE(g_events, (QStringList{"leave alpha#two"}));
        QCOMPARE(tabPages->currentWidget()->objectName(), QStringLiteral("alpha#two"));
        g_events.clear();
        emit KMODBASE::KModMgrSignals::_instance().signalItemSelectedChanged(QStringLiteral("gamma"),
                                                                               QStringLiteral("alpha"));
        // Unlike an unknown tab, an unknown module does not even cause a leave.
        QVERIFY(g_events.isEmpty());
    }

    void accountName_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << QByteArray(R"({"username":"园长王老师"})") << 0 << QStringLiteral("园长王老师");
        // A reply that succeeds without a user name gives an empty text, so the expected width is
        // 0 + 20 = 20 pixels.
        QTest::newRow("no name") << QByteArray(R"({"id":3})") << 0 << QString();
        QTest::newRow("refused") << QByteArray("null") << -1 << QString();
    }

    // The button shows the name and is exactly its width plus 20 pixels.
    void accountName()
    {
        QFETCH(QByteArray, result);
        QFETCH(int, status);
        QFETCH(QString, name);
        // Must come before the window is built, since the constructor sends the request. Clearing
        // the list then makes the count of 1 below stand for this window alone.
        m_server.setReply(QStringLiteral("/index/getEducationInfo"),
                          PlatformServer::Reply::envelope(status, result, "m", "d"));
        m_server.clearRequests();
        KCLIENT::KClientMainFrame window;
        auto *button = child<QPushButton>(&window, "btnAccount");
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount() == 1, 5000);
        const PlatformServer::Request request = m_server.requests().first();
        QCOMPARE(request.path, QByteArray("/index/getEducationInfo"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        if (status == 0) {
            // The job may have ended while its result still waits in the event queue, hence
            // polling and not a plain compare. The font is the button's own, so the width follows
            // the style in use.
            QTRY_COMPARE_WITH_TIMEOUT(button->maximumWidth(), QFontMetrics(button->font()).horizontalAdvance(name) + 20, 5000);
            QCOMPARE(button->text(), name);
            // Equal minimum and maximum make the width fixed, so a layout can neither stretch nor
            // squeeze the button.
            QCOMPARE(button->minimumWidth(), button->maximumWidth());
        } else {
            // A refusal changes nothing that could be polled for. The pool is empty by now, so one
            // round of events delivers the refusal before the text is checked.
            QCoreApplication::processEvents();
            QCOMPARE(button->text(), QString());
        }
    }

    // Token failures from many requests: one question, and its answer
    // decides the exit code.
    void tokenFailureAsksOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("exitCode");
        // 10001 is also the code slotRestartApp ends with, so signing in again and restarting look
        // the same to whoever started the program.
        QTest::newRow("sign in again") << 1 << 10001;
        QTest::newRow("cancel") << 0 << 0;
    }

    void tokenFailureAsksOnce()
    {
        QFETCH(int, answer);
        QFETCH(int, exitCode);
        m_answer = answer;
        KCLIENT::KClientMainFrame window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        QCoreApplication::processEvents();
        // The window's own start-up request has ended by here. Any dialog it caused is taken out
        // of the count.
        m_questions = 0;

        // Emitting from inside the answer re-enters the window. If it asked again while a question
        // is open, each question would raise the next without end.
        KSHARED::SetModalAnswerer([this](QDialog *) {
            ++m_questions;
            // A further failure arrives while the question is open.
            emit KSHARED::KSharedSignals::_instance().signalTokenFailure();
            return std::optional<int>(m_answer);
        });
        // Sent from within the event loop, because an exit called before exec() has no effect. The
        // second failure follows when the first emit has returned, so the window must stay quiet
        // after the answer as well.
        QTimer::singleShot(0, [] {
            emit KSHARED::KSharedSignals::_instance().signalTokenFailure();
            emit KSHARED::KSharedSignals::_instance().signalTokenFailure();
        });
        // The run would otherwise wait forever if nothing ended it.
        QTimer guard;
        guard.setSingleShot(true);
        // -7 is neither of the expected codes, so running into the guard shows up as a wrong exit
        // code.
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-7); });
        guard.start(10000);
        const int code = QApplication::exec();
        QCOMPARE(code, exitCode);
        QCOMPARE(m_questions, 1);
        // Puts the plain answerer back, since the one above would send a token failure for every
        // dialog in later tests.
        KSHARED::SetModalAnswerer([this](QDialog *) {
            ++m_questions;
            return std::optional<int>(m_answer);
        });
        m_answer = 1;
    }

    void restoreButtonAndEscape()
    {
        KCLIENT::KClientMainFrame window;
        // State 0 is the normal one, as in the geometry rows. Starting from there makes the first
        // click a change to maximised.
        window.slotShowWnd(0);
        auto *restore = child<QPushButton>(&window, "btnRestore");
        QVERIFY(!window.isMaximized());
        restore->click();
        QVERIFY(window.isMaximized());
        // The button's checked state has to follow the window in both directions, since it is what
        // tells the user which way the next click goes.
        QVERIFY(restore->isChecked());
        restore->click();
        QVERIFY(!window.isMaximized());
        QVERIFY(!restore->isChecked());

        // Double click on the top band toggles too.
        QTest::mouseDClick(child<QWidget>(&window, "topFrame"), Qt::LeftButton);
        QVERIFY(window.isMaximized());

        // Escape must not close or hide the main window.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
    }

    void restartSignalEndsWithRestartCode()
    {
        KCLIENT::KClientMainFrame window;
        window.show();
        // Posted so that it runs once exec() has started; called directly, the exit code would be
        // lost.
        QTimer::singleShot(0, [&window] {
            QVERIFY(QMetaObject::invokeMethod(&window, "slotRestartApp"));
        });
        QCOMPARE(QApplication::exec(), 10001);
    }
};

QTEST_MAIN(TestKClientMainFrame)
#include "test_kclientmainframe.moc"
