// On a real X display without a window manager, through the real main
// window: the overlays floating over its videos (the single-camera view's,
// the cells' of a wall lent to the full-screen page) lie above it after it
// went full screen, maximised or was restored, each of which raises it.
#include "kclientmainframe.h"
#include "kwindowgeometry.h"

#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kmonitorsinglemaskframe.h"
#include "kmodmonitor/kmonitorsignals.h"
#include "kshared/kbasefullscreenframe.h"
#include "kshared/kbasevideoframe.h"
#include "kshared/kbasevideomaskframe.h"
#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/kmonitorsingleframe.h"
#include "kshared/kplayerfacade.h"

#include "platformserver.h"
#include "xstack.h"

#include <QApplication>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

using vktest::PlatformServer;

namespace {

// Every player call succeeds; no picture is needed to float over.
const KSHARED::KPlayerFacade kQuietFacade = {
    [] { return 0; },
    [] {},
    [](PlayerEventCallback) { return 1; },
    [](const char *, int, int) { return 1; },
    [](int) { return 0; },
    [](int, void *, int, int, int, int) { return 0; },
    [](int) { return 0; },
};

// A camera wall as the modules lend theirs to the window.
class Wall : public KSHARED::KBaseFullScreenFrame
{
public:
    using KBaseFullScreenFrame::KBaseFullScreenFrame;

protected:
    // Empty because the wall has nothing of its own to put back when it leaves the full-screen
    // page.
    void quitFullScreen() override {}
};

// What the client can do to its window after the overlay showed.
enum Step { ShowNormal, ShowMaximised, SingleViewFullScreen, WallFullScreen };

} // namespace

// Each data row is a list of steps played on one shared main window, followed by a check on the X
// server's stacking order. The steps that go full screen bring up the overlay, and a later step
// may raise the window over it.
class TestOverlayStack : public QObject
{
    Q_OBJECT

    PlatformServer server;
    // Shared by the rows, so a row starts in whatever state the previous one left unless its first
    // step sets it.
    KCLIENT::KClientMainFrame *window = nullptr;
    // Parent of the wall while it is not lent out; never shown itself.
    QWidget *host = nullptr;
    KSHARED::KBaseFullScreenFrame *wall = nullptr;
    KSHARED::KBaseVideoFrame *cell = nullptr;

    // Runs after every row and once more before teardown, so the button has to accept a click when
    // nothing is full screen.
    void quitFullScreen()
    {
        window->findChild<QPushButton *>(QStringLiteral("quitFullScreenBtn"))->click();
    }

private slots:
    void initTestCase()
    {
        // The stacking order is read from an X server, so another platform plugin cannot run this.
        // A failure here keeps the rows from running.
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        // Set before the window and the cell exist, so that neither reaches a real player.
        KSHARED::SetPlayerFacade(&kQuietFacade);
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        // The path is the one the single view is later told to load; an empty list is enough,
        // since the overlay needs no camera.
        server.setReply(QStringLiteral("/video/listV2"),
                        PlatformServer::Reply::envelope(
                            0, "{\"pageInfo\":{\"pageNum\":1,\"hasNextPage\":true,\"list\":[]}}"));
        KMODMGR::KModuleItemMgrFrame::setModules({});
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(0); });
        window = new KCLIENT::KClientMainFrame;
        window->slotShowWnd(KCLIENT::WindowNormal);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Exposure does not imply activation, which can arrive later, so it is polled before the
        // first row starts.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window, 10000);

        host = new QWidget;
        wall = new Wall(host);
        auto *column = new QVBoxLayout(wall);
        cell = new KSHARED::KBaseVideoFrame(wall);
        column->addWidget(cell);
        cell->setMonitorLevel(KSHARED::KBaseVideoFrame::UnImportant);
    }

    void cleanupTestCase()
    {
        // Takes the wall back from the full-screen page before the window is deleted, as the wall
        // belongs to host.
        quitFullScreen();
        // Pool work may still hold answers meant for the window, so it has to end before the
        // deletion.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        delete window;
        delete host;
    }

    void cleanup() { quitFullScreen(); }

    void overlayAboveTheWindow_data()
    {
        // The steps travel as int because QList<int> is a type QVariant already knows, while the
        // local enum would need registering.
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("singleView");
        QTest::addRow("single view full screen from a normal window")
            << QList<int>{ShowNormal, SingleViewFullScreen} << true;
        QTest::addRow("single view full screen from a maximised window")
            << QList<int>{ShowMaximised, SingleViewFullScreen} << true;
        QTest::addRow("wall full screen, then maximised")
            << QList<int>{WallFullScreen, ShowMaximised} << false;
        QTest::addRow("wall full screen, then restored")
            << QList<int>{ShowMaximised, WallFullScreen, ShowNormal} << false;
    }

    // In the last row the window is maximised, the wall goes full screen and its cell gets an
    // overlay, then restoring the window raises it. The overlay must end up on top again without a
    // further step.
    void overlayAboveTheWindow()
    {
        QFETCH(QList<int>, steps);
        QFETCH(bool, singleView);
        KSHARED::KMonitorSingleFrame &view = KSHARED::KMonitorSingleFrame::_instance();
        for (int step : steps) {
            switch (step) {
            case ShowNormal:
                window->slotShowWnd(KCLIENT::WindowNormal);
                break;
            case ShowMaximised:
                window->slotShowWnd(KCLIENT::WindowMaximized);
                break;
            case SingleViewFullScreen:
                emit KMODMONITOR::KMonitorSignals::_instance().signalSingleVideoShowMax(
                    1, QStringLiteral("http://%1/video/listV2"), 1, QStringLiteral("12"));
                break;
            case WallFullScreen:
                // The slot is called by name, so the argument type must be spelled as in its
                // signature. On the same thread the call is direct: the wall is already lent when
                // the cell starts to play.
                QMetaObject::invokeMethod(window, "slotFullScreenMonitor",
                                          Q_ARG(QWidget *, wall));
                // No stream has to exist there, since kQuietFacade reports success without opening
                // anything.
                cell->connectPlay(QStringLiteral("qbmp://127.0.0.1:9/live/a"), 1);
                break;
            }
        }
        // The two masks have different pointer types, and the conditional needs a common one.
        QWidget *overlay = singleView ? static_cast<QWidget *>(view.maskFrame()) : cell->mask();
        // Visibility comes first because a hidden overlay has no meaningful place in the stack.
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 10000);
        // Polled, as the X server carries out restacking some time after it is asked.
        QTRY_VERIFY_WITH_TIMEOUT(vktest::StackedAbove(overlay, window), 5000);
    }
};

QTEST_MAIN(TestOverlayStack)
#include "test_overlaystack.moc"
