// The video surface against a recording facade: when it connects, shows,
// hides and disconnects, with which rectangle, and what the user sees.
#include "fakefacade.h"

#include "kshared/kbasevideoframe.h"
#include "kshared/kbasevideomaskframe.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QtTest>

#include <thread>

using namespace KSHARED;

// Every test gets a new host window and frame, drives the frame directly or through reports, and
// compares the calls that the facade recorded. Player ids restart at 1 for each test, which is why
// tests can name players 1 and 2 outright.
class TestKBaseVideoFrame : public QObject
{
    Q_OBJECT

private:
    QWidget *host = nullptr;
    // A child of host and deleted with it, unless a test deletes it earlier.
    KBaseVideoFrame *frame = nullptr;
    FakeFacade &fake = FakeFacade::instance();

    void report(int player, int event, int state)
    {
        // As the facade does: through the registered callback, from its
        // own thread, reaching the frame queued.
        std::thread t([=] { fake.callback(player, event, state, ""); });
        // After the join the callback has run, but the frame sees the report only when the event
        // loop runs. Tests therefore wait with QTRY_COMPARE before they check the result.
        t.join();
    }
    // Right and bottom are position plus size, one past the last pixel: a frame 320 wide at x 10
    // ends at 330. FakeFacade::edges gives the same form.
    QList<int> screenEdges()
    {
        const QPoint p = frame->mapToGlobal(QPoint(0, 0));
        return {p.x(), p.y(), p.x() + frame->width(), p.y() + frame->height()};
    }
    // Connects an address and lets its player report video arriving.
    int play(const QString &url)
    {
        frame->connectPlay(url, 3);
        const int id = frame->currentPlayerId();
        report(id, 0, 7);
        // State 7 is the one that makes the frame show its player. On a timeout the -1 fails the
        // caller's comparison with the expected id. The connect and show calls stay in the log, so
        // callers empty it before their own checks.
        if (!QTest::qWaitFor([&] { return frame->currentDataState() == 7; }, 5000))
            return -1;
        return id;
    }

private slots:
    void initTestCase()
    {
        // The table has to be in place before the singleton is created, so that its init and
        // callback registration reach the recorder.
        SetPlayerFacade(FakeFacade::table());
        KSingleton<KSharedInit>::_instance();
        QCOMPARE(FakeFacade::ops(fake.take()),
                 QStringList({"init(0)", "register_callback(0)"}));
        // report() calls through this registered callback, so the other tests rely on it.
        QVERIFY(fake.callback == &PlayerEventProc);
        // The camera record travels in queued and by-name calls.
        QVERIFY(QMetaType::type("KVideoItem") != QMetaType::UnknownType);
    }

    void init()
    {
        host = new QWidget;
        host->resize(640, 480);
        frame = new KBaseVideoFrame(host);
        frame->setGeometry(10, 20, 320, 240);
        host->show();
        QApplication::setActiveWindow(host);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        // Drops what the previous test's teardown logged, such as the disconnect of a frame that
        // was still playing. With lastId back at 0, the first connect of the test gets player 1.
        fake.take();
        fake.failConnect = false;
        fake.lastId = 0;
    }

    void cleanup()
    {
        // Deletes the frame too. A frame that a test has already deleted has left the host's
        // children, so it is not deleted twice.
        delete host;
        host = nullptr;
        frame = nullptr;
    }

    void connectThenShowOnlyAfterVideoArrives()
    {
        QCOMPARE(frame->connectPlay(QStringLiteral("qbmp://127.0.0.1:9/live/a"), 3), 0);
        auto calls = fake.take();
        QCOMPARE(FakeFacade::ops(calls), QStringList({"connect(1)"}));
        QCOMPARE(calls[0].address, QByteArray("qbmp://127.0.0.1:9/live/a"));
        QCOMPARE(calls[0].channel, 3);
        QCOMPARE(calls[0].streamType, 1);
        QVERIFY(frame->warningLabel()->isVisible());
        // A movie on the label means waiting; the error picture comes without one.
        QVERIFY(frame->warningLabel()->movie());
        QVERIFY(frame->mask()->cellInfoInited());

        // Connected (1) is no picture yet.
        report(1, 0, 1);
        QTRY_COMPARE(frame->currentDataState(), 1);
        // The wait above proves that the report was handled, so an empty log means the show was
        // held back and not merely late.
        QVERIFY(fake.take().isEmpty());

        report(1, 0, 7);
        QTRY_COMPARE(frame->currentDataState(), 7);
        calls = fake.take();
        QCOMPARE(FakeFacade::ops(calls), QStringList({"show(1)"}));
        // The player draws into the frame's own native window.
        QCOMPARE(calls[0].window, reinterpret_cast<void *>(frame->winId()));
        QCOMPARE(FakeFacade::edges(calls[0]), screenEdges());
        QVERIFY(!frame->warningLabel()->isVisible());
        // The overlay sits exactly over the frame.
        QCOMPARE(frame->mask()->geometry(),
                 QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()));
    }

    void moveAndResizeShowAtTheNewRectangle()
    {
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        frame->move(40, 50);
        // No event loop runs between the move and this line, so the show must be issued from
        // within the move itself.
        auto calls = fake.take();
        QCOMPARE(FakeFacade::ops(calls), QStringList({"show(1)"}));
        QCOMPARE(FakeFacade::edges(calls[0]), screenEdges());
        frame->resize(200, 150);
        calls = fake.take();
        QCOMPARE(FakeFacade::ops(calls), QStringList({"show(1)"}));
        QCOMPARE(FakeFacade::edges(calls[0]), screenEdges());
        QCOMPARE(calls[0].rect.right() - calls[0].rect.left(), 200);
    }

    void hideKeepsThePlayerAndShowComesBackWithoutReconnect()
    {
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        frame->hide();
        // Hiding only takes the view away. With no disconnect, the same player can be shown again
        // later without a second connect.
        QCOMPARE(FakeFacade::ops(fake.take()), QStringList({"hide(1)"}));
        frame->show();
        QCOMPARE(FakeFacade::ops(fake.take()), QStringList({"show(1)"}));
        // ... and once more when the frame's place is settled.
        QTRY_VERIFY(!fake.peek().isEmpty());
        QCOMPARE(FakeFacade::ops(fake.take()), QStringList({"show(1)"}));
    }

    void disconnectThenHide()
    {
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        frame->disconnectPlay();
        // The order counts: the player is disconnected first and its view is taken off the window
        // after that.
        QCOMPARE(FakeFacade::ops(fake.take()), QStringList({"disconnect(1)", "hide(1)"}));
        QVERIFY(!frame->mask()->cellInfoInited());
        QVERIFY(!frame->mask()->isVisible());
    }

    // A stopped frame stays blank: late reports of its old player (failed
    // as it closes, or video arriving) paint nothing and show nothing, and
    // nobody brings its overlay back.
    void stoppedFrameStaysBlank_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addRow("stopped while playing") << true;
        QTest::addRow("stopped showing the error picture") << false;
    }
    void stoppedFrameStaysBlank()
    {
        QFETCH(bool, playing);
        if (playing) {
            QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        } else {
            frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 3);
            // Code 3 is one of the failing states, so the frame is stopped while it shows the
            // error picture and not a video.
            report(1, 0, 3);
            QTRY_VERIFY(frame->showsErrorPicture());
        }
        frame->disconnectPlay();
        fake.take();
        // Two failing states and one that would normally start a show, all for the player that was
        // just disconnected.
        for (int state : {3, 4, 7})
            report(1, 0, state);
        // Reports reach the frames in order: once a later one for another
        // frame arrived, the late ones were seen.
        KBaseVideoFrame other(host);
        other.connectPlay(QStringLiteral("qbmp://h/live/b"), 1);
        // The stopped frame used id 1, so the second frame gets 2 and reports can be aimed at one
        // or the other.
        QCOMPARE(other.currentPlayerId(), 2);
        report(2, 0, 1);
        QTRY_COMPARE(other.currentDataState(), 1);
        QVERIFY(!frame->warningLabel()->isVisible());
        QVERIFY(!frame->showsErrorPicture());
        // A widget with this attribute draws straight to the screen, past Qt's backing store. A
        // stopped frame must have given it up.
        QVERIFY(!frame->testAttribute(Qt::WA_PaintOnScreen));
        // The log also holds the other frame's connect, so the check goes by player and does not
        // ask for an empty log.
        for (const FacadeCall &call : fake.take())
            QVERIFY2(call.player != 1, qPrintable(call.op));
        frame->hide();
        frame->show();
        // Hiding, showing and asking for the overlay outright are three ways that could bring it
        // back; none may work without a camera.
        frame->updateMaskVisible(true);
        QVERIFY(!frame->mask()->isVisible());
    }

    void destructionDisconnects()
    {
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        delete frame;
        frame = nullptr;
        // Only the disconnect is required; other calls during destruction are allowed.
        QVERIFY(FakeFacade::ops(fake.take()).contains("disconnect(1)"));
    }

    void reportsOfOtherPlayersOrTypesChangeNothing()
    {
        frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 3);
        fake.take();
        // The first report names another player and the second another event type. Reports arrive
        // in order, so once state 5 is seen both have been handled, and a show in the log would
        // mean that one was accepted.
        report(2, 0, 7);
        report(1, 1, 7);
        report(1, 0, 5); // a marker that does arrive
        QTRY_COMPARE(frame->currentDataState(), 5);
        QVERIFY(fake.take().isEmpty());
        QVERIFY(frame->warningLabel()->isVisible());
    }

    void noAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("channel");
        QTest::newRow("empty") << QString() << 1;
        // The text "null" counts as no address, just like an empty string.
        QTest::newRow("null") << QStringLiteral("null") << 7;
    }
    void noAddress()
    {
        QFETCH(QString, url);
        QFETCH(int, channel);
        frame->setMonitorLevel(KBaseVideoFrame::UnImportant);
        // The result is 0 although no player was started, so callers cannot tell a missing address
        // from the return value.
        QCOMPARE(frame->connectPlay(url, channel), 0);
        QVERIFY(fake.take().isEmpty());
        QVERIFY(frame->showsErrorPicture());
        QVERIFY(frame->warningLabel()->isVisible());
        QVERIFY(frame->mask()->cellInfoInited());
        // isHidden() tells whether the button itself was hidden, whatever its parents' state, so
        // this holds even while the overlay is not on screen.
        QVERIFY(!frame->mask()->buttonImportentOp()->isHidden());
    }

    // A camera without an address after one that played: the old player is
    // released, not left running under the error picture.
    void noAddressAfterPlayingReleasesThePlayer()
    {
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        frame->connectPlay(QStringLiteral("null"), 1);
        QCOMPARE(FakeFacade::ops(fake.take()), QStringList({"disconnect(1)", "hide(1)"}));
        QCOMPARE(frame->currentPlayerId(), 0);
        QVERIFY(frame->showsErrorPicture());
        // A move makes a playing frame show again. Without a player it must call nothing.
        frame->move(30, 30);
        QVERIFY(fake.take().isEmpty());
    }

    // A new camera starts clean: nothing is shown for the new player until
    // it reports video itself.
    void reconnectShowsNothingBeforeTheNewPlayersVideo()
    {
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        frame->connectPlay(QStringLiteral("qbmp://h/live/b"), 2);
        QCOMPARE(FakeFacade::ops(fake.take()), QStringList({"disconnect(1)", "connect(2)"}));
        // The state has to fall back from 7 to 0 on reconnect. If the old 7 stayed, the move below
        // would show player 2 before it had any video.
        QCOMPARE(frame->currentDataState(), 0);
        QVERIFY(frame->warningLabel()->isVisible());
        frame->move(30, 30);
        QVERIFY(fake.take().isEmpty());
        report(1, 0, 7); // late report of the old player
        report(2, 0, 5);
        QTRY_COMPARE(frame->currentDataState(), 5);
        QVERIFY(fake.take().isEmpty());
    }

    void failedConnectShowsTheErrorPicture()
    {
        fake.failConnect = true;
        frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 1);
        // The facade returned 0, which is also the frame's value for having no player.
        QCOMPARE(frame->currentPlayerId(), 0);
        QVERIFY(frame->showsErrorPicture());
        QVERIFY(!frame->warningLabel()->movie());
    }

    void stateCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("error");
        QTest::newRow("1 connected") << 1 << false;
        QTest::newRow("2 failed") << 2 << true;
        QTest::newRow("3 device limit") << 3 << true;
        QTest::newRow("4 broken") << 4 << true;
        QTest::newRow("5 key frames, decoder not playing") << 5 << false;
        QTest::newRow("6 decoder refused") << 6 << false;
    }
    void stateCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, error);
        // Each row starts from a playing frame, so the code under test has a picture to replace.
        QCOMPARE(play(QStringLiteral("qbmp://h/live/a")), 1);
        fake.take();
        report(1, 0, code);
        QTRY_COMPARE(frame->currentDataState(), code);
        QVERIFY(frame->warningLabel()->isVisible());
        QCOMPARE(frame->showsErrorPicture(), error);
        // The label has either the waiting movie or the error picture, never both: code 4 gives
        // the picture, code 5 the movie.
        QCOMPARE(frame->warningLabel()->movie() != nullptr, !error);
        // An ended stream's view is taken off the window, so its last
        // picture does not stay over the error picture.
        QCOMPARE(FakeFacade::ops(fake.take()),
                 error ? QStringList({"hide(1)"}) : QStringList());
        frame->move(30, 30);
        QVERIFY(fake.take().isEmpty()); // stalled: no show
    }

    void importanceButtonByLevel_data()
    {
        // The level travels as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("shown");
        QTest::newRow("NoShowIcon") << int(KBaseVideoFrame::NoShowIcon) << false;
        QTest::newRow("ShowNormal") << int(KBaseVideoFrame::ShowNormal) << false;
        QTest::newRow("UnImportant") << int(KBaseVideoFrame::UnImportant) << true;
        QTest::newRow("InImportant") << int(KBaseVideoFrame::InImportant) << true;
        QTest::newRow("ShowInImportant") << int(KBaseVideoFrame::ShowInImportant) << true;
    }
    void importanceButtonByLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, shown);
        frame->setMonitorLevel(KBaseVideoFrame::MonitorLevel(level));
        frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 1);
        QCOMPARE(!frame->mask()->buttonImportentOp()->isHidden(), shown);
    }

    void importanceClicks()
    {
        QSignalSpy add(frame, &KBaseVideoFrame::signalAddToImportentList);
        QSignalSpy remove(frame, &KBaseVideoFrame::signalRemoveFromImportentList);
        frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 1);
        // The level is changed after connecting, so each click must follow the level in force at
        // that moment. UnImportant asks to add, ShowInImportant sends neither signal and
        // InImportant asks to remove, which makes one of each from three clicks.
        frame->setMonitorLevel(KBaseVideoFrame::UnImportant);
        frame->mask()->buttonImportentOp()->click();
        frame->setMonitorLevel(KBaseVideoFrame::ShowInImportant);
        frame->mask()->buttonImportentOp()->click();
        frame->setMonitorLevel(KBaseVideoFrame::InImportant);
        frame->mask()->buttonImportentOp()->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(remove.count(), 1);
    }

    void maskButtonsNeedACamera()
    {
        KBaseVideoMaskFrame *mask = frame->mask();
        // Before any connect the overlay has no camera, so even an explicit request leaves the
        // button hidden.
        mask->setButtonImportentVisible(true);
        QVERIFY(mask->buttonImportentOp()->isHidden());
        // The overlay's handlers are called directly, so the test does not depend on where the
        // pointer is.
        mask->enterEvent();
        QVERIFY(mask->buttonMax()->isHidden());
        frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 1);
        mask->enterEvent();
        QVERIFY(!mask->buttonMax()->isHidden());
        mask->leaveEvent();
        QVERIFY(mask->buttonMax()->isHidden());
    }

    void singleModeNeverShowsTheOverlayAndMaxMeansNormal()
    {
        QSignalSpy normal(frame, &KBaseVideoFrame::signalNormal);
        QSignalSpy max(frame, &KBaseVideoFrame::signalMax);
        // In single mode the same button emits signalNormal in place of signalMax, and a request
        // to show the overlay is ignored.
        frame->setSingleVideoFrame();
        frame->connectPlay(QStringLiteral("qbmp://h/live/a"), 1);
        frame->updateMaskVisible(true);
        QVERIFY(!frame->mask()->isVisible());
        frame->mask()->buttonMax()->click();
        QCOMPARE(normal.count(), 1);
        QCOMPARE(max.count(), 0);
    }
};

QTEST_MAIN(TestKBaseVideoFrame)
#include "test_kbasevideoframe.moc"
