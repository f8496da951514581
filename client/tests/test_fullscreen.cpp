// The main window's full-screen page: a widget lent to it and given back,
// the single-camera view started on the camera of a wall, the home page, and
// no page hook run on the way.
#include "kclientmainframe.h"

#include "kmodhomepage/khomepagecontentframe.h"
#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kmodmonitor/kmonitorsignals.h"
#include "kmodschoolbus/kschoolbuscenterwt.h"
#include "kmodschoolbus/kschoolbussignals.h"
#include "kshared/kbasefullscreenframe.h"
#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/kmonitorsingleframe.h"
#include "kshared/kplayerfacade.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedsignals.h"

#include "platformserver.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

using vktest::PlatformServer;

namespace {

// A camera wall as the modules make them; nobody takes it back, so the
// window must.
class TestWall : public KSHARED::KBaseFullScreenFrame
{
public:
    using KBaseFullScreenFrame::KBaseFullScreenFrame;
    // Goes up once for each give-back, so a value of 1 after a quit shows that the hook ran and
    // that it did not run twice.
    int quits = 0;

protected:
    // The base version is not called, so this override does nothing but count. Whatever moves the
    // wall back into its layout in these tests is done elsewhere.
    void quitFullScreen() override { ++quits; }
};

// The player facade is not what this test is about: every call succeeds.
const KSHARED::KPlayerFacade kQuietFacade = {
    [] { return 0; },
    [] {},
    [](PlayerEventCallback) { return 1; },
    [](const char *, int, int) { return 1; },
    [](int) { return 0; },
    [](int, void *, int, int, int, int) { return 0; },
    [](int) { return 0; },
};

} // namespace

// One window serves all the slots, and they run in the order they are declared. Each slot
// therefore has to end with nothing lent and the tab page in front, or the next one starts from
// the wrong page.
class TestFullScreen : public QObject
{
    Q_OBJECT

    PlatformServer server;
    // A pointer because the window may only be built once the server address and the module list
    // are set, which happens in initTestCase.
    KCLIENT::KClientMainFrame *window = nullptr;
    // Stands in for the page a wall is lent from. It has no parent, so cleanupTestCase deletes it.
    QWidget *host = nullptr;
    QVBoxLayout *hostLayout = nullptr;

    // Searches all levels below the window by object name and type. A name or type that does not
    // match gives null, and the helpers below use the result directly, so the names must exist in
    // the window.
    template <class T>
    T *child(const char *name)
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QWidget *currentPage() { return child<QStackedWidget>("stackedWidgetMain")->currentWidget(); }
    // The tests ask isAncestorOf on this area rather than comparing parents, so a lent widget may
    // sit at any depth inside it.
    QWidget *fullScreenArea() { return child<QWidget>("fullScreenWt"); }
    void quit() { child<QPushButton>("quitFullScreenBtn")->click(); }

private slots:
    // The order matters: player facade, server address, module list and dialog answerer are all in
    // place before the window is constructed. The module list is empty, so no module page takes
    // part in these tests.
    void initTestCase()
    {
        KSHARED::SetPlayerFacade(&kQuietFacade);
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        KMODMGR::KModuleItemMgrFrame::setModules({});
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(0); });
        window = new KCLIENT::KClientMainFrame;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        host = new QWidget;
        hostLayout = new QVBoxLayout(host);
        // The two labels give the wall's position a meaning. Put back between them it has index 1,
        // while simply appended it would have index 2.
        hostLayout->addWidget(new QLabel(QStringLiteral("above")));
        hostLayout->addWidget(new QLabel(QStringLiteral("below")));
    }

    void cleanupTestCase()
    {
        // Jobs started by requests may still be running in the pool. They have to end before the
        // window goes.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        delete window;
        delete host;
    }

    void wallGoesInAndComesBack()
    {
        auto *wall = new TestWall(host);
        hostLayout->insertWidget(1, wall);
        // The string form of connect looks the slot up by name at run time, so it works whatever
        // the slot's access level is.
        connect(wall, SIGNAL(signalFullScreen(QWidget *)), window,
                SLOT(slotFullScreenMonitor(QWidget *)));
        // Both spies must exist before the signal is sent, since a spy records only what is
        // emitted after its creation.
        QSignalSpy moved(&KSHARED::KSharedSignals::_instance(),
                         &KSHARED::KSharedSignals::signalMainFrameMoved);
        QSignalSpy quitSignal(wall, &KSHARED::KBaseFullScreenFrame::signalQuitFullScreen);
        // The test does not assume how the window starts. It only requires that entering and
        // leaving the full-screen page both keep this state.
        const bool wasMax = window->isMaximized();

        emit wall->signalFullScreen(wall);
        QCOMPARE(currentPage(), child<QWidget>("pageFullScreen"));
        QVERIFY(fullScreenArea()->isAncestorOf(wall));
        QCOMPARE(child<QLabel>("labFullScreenTitle")->text(), QStringLiteral("园区视频列表"));
        QCOMPARE(window->isMaximized(), wasMax);
        // At least one and not exactly one, because how many move signals a page switch causes is
        // not part of the rule.
        QVERIFY(moved.count() >= 1); // the cells place their pictures anew
        // The quit has to add to this count: with 1 here, 2 or more must be seen afterwards.
        const int movedBefore = moved.count();

        quit();
        QCOMPARE(currentPage(), child<QWidget>("pageTabFrame"));
        QCOMPARE(quitSignal.count(), 1);
        QCOMPARE(wall->quits, 1);
        // Back in its own place, between the two labels.
        QCOMPARE(wall->parentWidget(), host);
        QCOMPARE(hostLayout->indexOf(wall), 1);
        QCOMPARE(window->isMaximized(), wasMax);
        QVERIFY(moved.count() > movedBefore);
        // A second quit with nothing lent does nothing.
        quit();
        QCOMPARE(quitSignal.count(), 1);
        // Deleting the wall also takes it out of the layout, so the host is back to its two labels
        // for the next slot.
        delete wall;
    }

    void secondRequestGivesTheFirstBack()
    {
        auto *a = new TestWall(host);
        auto *b = new TestWall(host);
        hostLayout->addWidget(a);
        hostLayout->addWidget(b);
        // Called by name through the meta-object. Both calls run at once in this thread, so b is
        // asked for while a is still lent.
        QMetaObject::invokeMethod(window, "slotFullScreenMonitor", Q_ARG(QWidget *, a));
        QMetaObject::invokeMethod(window, "slotFullScreenMonitor", Q_ARG(QWidget *, b));
        // No quit button was pressed yet, so the second request itself must have given a back and
        // run its hook.
        QCOMPARE(a->quits, 1);
        QCOMPARE(a->parentWidget(), host);
        QVERIFY(fullScreenArea()->isAncestorOf(b));
        quit();
        QCOMPARE(b->parentWidget(), host);
        delete a;
        delete b;
    }

    void maximisedCameraOpensTheSingleView()
    {
        // The list is empty, so the reply brings no camera to play. Only the request that the view
        // sends is of interest.
        server.setReply(QStringLiteral("/video/listV2"),
                        PlatformServer::Reply::envelope(
                            0, "{\"pageInfo\":{\"pageNum\":7,\"hasNextPage\":true,\"list\":[]}}"));
        // The address comes with a %1 for the server. The test server sees the request under
        // /video/listV2 only when that place is filled in. The 7 is the page the camera was on,
        // and it must return as pageNum.
        emit KMODMONITOR::KMonitorSignals::_instance().signalSingleVideoShowMax(
            1, QStringLiteral("http://%1/video/listV2"), 7, QStringLiteral("12"));
        KSHARED::KMonitorSingleFrame *view = &KSHARED::KMonitorSingleFrame::_instance();
        QVERIFY(fullScreenArea()->isAncestorOf(view));
        QCOMPARE(child<QLabel>("labFullScreenTitle")->text(), QStringLiteral("园区视频列表"));
        // Gives an empty string until a matching request is there, so the check below can poll it.
        // Requests of earlier slots are still in the list, which is why the path is compared.
        auto listRequest = [&] {
            for (const auto &r : server.requests())
                if (r.path == "/video/listV2")
                    return r.formValue(QStringLiteral("pageNum"));
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(listRequest(), QStringLiteral("7"), 5000);
        // The view's own quit signal only switches back.
        emit view->signalQuitFullScreen();
        // The page has changed but the view is still lent. The quit that follows is what takes it
        // out of the area; click() works on a button whose page is no longer in front, as long as
        // the button is enabled.
        QCOMPARE(currentPage(), child<QWidget>("pageTabFrame"));
        quit();
        QVERIFY(!fullScreenArea()->isAncestorOf(view));
        QVERIFY(view->isHidden());
    }

    // The school-bus wall's own button lends it to the full-screen page; the
    // quit button gives it back and shows the button again.
    void schoolBusWallButton()
    {
        auto *wall = &KMODSCHOOLBUS::KSchoolBusCenterWt::_instance();
        QSignalSpy quitSignal(wall, &KSHARED::KBaseFullScreenFrame::signalQuitFullScreen);
        wall->fullScreenButton()->click();
        QCOMPARE(currentPage(), child<QWidget>("pageFullScreen"));
        QVERIFY(fullScreenArea()->isAncestorOf(wall));
        QCOMPARE(child<QLabel>("labFullScreenTitle")->text(), QStringLiteral("园区视频列表"));
        // isHidden reads the button's own flag, so the answer holds even when the wall around it
        // is not on screen.
        QVERIFY(wall->fullScreenButton()->isHidden());
        quit();
        QCOMPARE(currentPage(), child<QWidget>("pageTabFrame"));
        QCOMPARE(quitSignal.count(), 1);
        QVERIFY(!fullScreenArea()->isAncestorOf(wall));
        QVERIFY(!wall->fullScreenButton()->isHidden());
    }

    void schoolBusCameraOpensTheSingleView()
    {
        server.setReply(QStringLiteral("/busVideo/list"),
                        PlatformServer::Reply::envelope(
                            0, "{\"pageInfo\":{\"pageNum\":3,\"hasNextPage\":false,\"list\":[]}}"));
        // The single view is the same instance the earlier camera test used, so this also covers
        // lending it again after it was given back. The path differs, which keeps the two tests'
        // requests apart.
        emit KMODSCHOOLBUS::KSchoolBusSignals::_instance().signalSingleVideoShowMax(
            2, QStringLiteral("http://%1/busVideo/list"), 3, QStringLiteral("12"));
        KSHARED::KMonitorSingleFrame *view = &KSHARED::KMonitorSingleFrame::_instance();
        QVERIFY(fullScreenArea()->isAncestorOf(view));
        auto listRequest = [&] {
            for (const auto &r : server.requests())
                if (r.path == "/busVideo/list")
                    return r.formValue(QStringLiteral("pageNum"));
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(listRequest(), QStringLiteral("3"), 5000);
        quit();
        QVERIFY(!fullScreenArea()->isAncestorOf(view));
    }

    void homePageFullScreen()
    {
        auto *home = &KMODHOMEPAGE::KHomePageContentFrame::_instance();
        // invokeMethod on a signal emits it, as if the home page had asked for the full screen
        // itself.
        QMetaObject::invokeMethod(home, "signalFullScreen");
        QVERIFY(fullScreenArea()->isAncestorOf(home));
        // This title differs from the one the camera walls get, so the title has to be set on each
        // lending and not left over from the last.
        QCOMPARE(child<QLabel>("labFullScreenTitle")->text(),
                 QStringLiteral("幼儿园园所智慧总览"));
        quit();
        QVERIFY(!fullScreenArea()->isAncestorOf(home));
        QCOMPARE(currentPage(), child<QWidget>("pageTabFrame"));
    }
};

QTEST_MAIN(TestFullScreen)
#include "test_fullscreen.moc"
