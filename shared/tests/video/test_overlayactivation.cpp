// On a real X display without a window manager: a press on a cell's overlay
// button and a modal dialog that closes leave the main window the active
// one, so the walls keep their overlay buttons shown; the overlays and the
// shared notice stay above the main window when it is maximised, put full
// screen or restored.
#include "fakefacade.h"
#include "kmonitorsinglemaskframe.h"
#include "xstack.h"

#include "kshared/kbasevideoframe.h"
#include "kshared/kbasevideomaskframe.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kmonitorsingleframe.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace KSHARED;

namespace {

// What the client shell does to its main window (and then raises it).
enum HostState { Normal, Maximised, FullScreen };

const QRect kNormalGeometry(100, 100, 480, 360);

} // namespace

class TestOverlayActivation : public QObject
{
    Q_OBJECT

    QWidget *host = nullptr;
    KBaseVideoFrame *frame = nullptr;
    // Holds the single view between tests (never shown).
    QWidget parking;

    // As the client shell's slotShowWnd: the state, the geometry for it,
    // then activation and raise.
    void showLikeTheShell(HostState state)
    {
        const QRect screen = host->screen()->geometry();
        if (state == Normal)
            host->showNormal();
        else if (state == FullScreen)
            host->showFullScreen();
        else
            host->showMaximized();
        host->setGeometry(state == Normal ? kNormalGeometry : screen);
        host->activateWindow();
        host->raise();
    }

    // The overlay lies exactly over the widget it belongs to.
    static bool covers(QWidget *overlay, QWidget *under)
    {
        return overlay->geometry() == QRect(under->mapToGlobal(QPoint(0, 0)), under->size());
    }

    // A real press through the X server, as a user's.
    // (A synchronous move waits for the pointer to move: it is first put
    // one pixel away, in case it is on the point already.)
    static bool clickAt(const QPoint &p)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(p.x() + 1),
                                  QString::number(p.y() + 1), QStringLiteral("mousemove"),
                                  QStringLiteral("--sync"), QString::number(p.x()),
                                  QString::number(p.y()), QStringLiteral("click"),
                                  QStringLiteral("1")})
               == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is needed to press through the X server");
        SetPlayerFacade(FakeFacade::table());
        KSingleton<KSharedInit>::_instance();
    }

    void init()
    {
        host = new QWidget;
        host->setGeometry(kNormalGeometry);
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(20, 20, 20, 20);
        frame = new KBaseVideoFrame(host);
        column->addWidget(frame);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), host, 10000);
        frame->setMonitorLevel(KBaseVideoFrame::UnImportant);
        frame->connectPlay(QStringLiteral("qbmp://127.0.0.1:9/live/a"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(frame->mask()->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(frame->mask()));
    }

    void cleanup()
    {
        // The single view outlives every test.
        KMonitorSingleFrame &view = KSingleton<KMonitorSingleFrame>::_instance();
        if (view.parentWidget() == host) {
            view.hide();
            view.setParent(&parking);
        }
        delete host;
        host = nullptr;
    }

    void buttonPressKeepsTheMainWindowActive()
    {
        KPushButton *add = frame->mask()->buttonImportentOp();
        QTRY_VERIFY(add->isVisible());
        QSignalSpy added(frame, &KBaseVideoFrame::signalAddToImportentList);
        QVERIFY(clickAt(add->mapToGlobal(add->rect().center())));
        QVERIFY(added.wait(10000));
        // A settle with the event loop running: an activation moved to the
        // overlay arrives from the X server within it.
        QTest::qWait(500);
        QCOMPARE(QApplication::activeWindow(), host);
        QVERIFY(frame->mask()->isVisible());
        QVERIFY(add->isVisible());
    }

    // Maximise, full screen and restore raise the main window: the overlay
    // it shows (a cell's, or the single view's) lies above it afterwards and
    // a press on its button reaches the button.
    void overlayOnTopAfterTheMainWindowChanges_data()
    {
        QTest::addColumn<bool>("singleView");
        QTest::addColumn<QList<int>>("states");
        for (const bool single : {false, true}) {
            const char *kind = single ? "single view" : "cell";
            QTest::addRow("%s, maximised", kind) << single << QList<int>{Maximised};
            QTest::addRow("%s, full screen", kind) << single << QList<int>{FullScreen};
            QTest::addRow("%s, maximised then full screen", kind)
                << single << QList<int>{Maximised, FullScreen};
            QTest::addRow("%s, restored from maximised", kind)
                << single << QList<int>{Maximised, Normal};
            QTest::addRow("%s, restored from full screen", kind)
                << single << QList<int>{FullScreen, Normal};
        }
    }

    void overlayOnTopAfterTheMainWindowChanges()
    {
        QFETCH(bool, singleView);
        QFETCH(QList<int>, states);

        QWidget *overlay = frame->mask();
        QWidget *under = frame;
        KPushButton *button = frame->mask()->buttonImportentOp();
        std::unique_ptr<QSignalSpy> pressed(
            new QSignalSpy(frame, &KBaseVideoFrame::signalAddToImportentList));
        if (singleView) {
            KMonitorSingleFrame &view = KSingleton<KMonitorSingleFrame>::_instance();
            frame->hide();
            host->layout()->addWidget(&view);
            view.show();
            KMonitorSingleMaskFrame *mask = view.maskFrame();
            mask->setButtonsEnabled(true, true);
            overlay = mask;
            under = view.videoFrame();
            // The view's first camera has no previous one: the press asks
            // the server nothing.
            button = mask->prevButton();
            pressed.reset(new QSignalSpy(mask, &KMonitorSingleMaskFrame::signalPrev));
        }
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible() && covers(overlay, under), 10000);

        for (int state : states) {
            showLikeTheShell(HostState(state));
            QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible() && covers(overlay, under), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(vktest::StackedAbove(overlay, host), 5000);
        QVERIFY(button->isVisible());
        QVERIFY(clickAt(button->mapToGlobal(button->rect().center())));
        QVERIFY(pressed->wait(10000));
    }

    // The shared notice (an export's six-second one) shown again after the
    // main window was raised over it lies above the main window, and a press
    // on it reaches it instead of the main window it blocks.
    void sharedNoticeOnTopAfterTheMainWindowChanges_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addRow("maximised") << QList<int>{Maximised};
        QTest::addRow("full screen") << QList<int>{FullScreen};
        QTest::addRow("restored from maximised") << QList<int>{Maximised, Normal};
    }

    void sharedNoticeOnTopAfterTheMainWindowChanges()
    {
        QFETCH(QList<int>, states);
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        const QString text = QStringLiteral("请在C盘“下载”文件夹中查看导出的表格");

        // Shown once before, as after an earlier export.
        QTimer::singleShot(0, &notice, [&notice] { notice.accept(); });
        notice.infomation(KMessageBox_Message, text, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!notice.isVisible(), 10000);

        for (int state : states)
            showLikeTheShell(HostState(state));

        int presses = 0;
        int releases = 0;
        bool above = false;
        bool clicked = false;
        QElapsedTimer since;
        since.start();
        QTimer poll;
        connect(&poll, &QTimer::timeout, &notice, [&] {
            if (!notice.isVisible())
                return;
            if (!clicked) {
                // The stack is asked until it shows the notice on top, for
                // a bounded time; then the press is made either way.
                above = vktest::StackedAbove(&notice, host);
                if (!above && since.elapsed() < 5000)
                    return;
                clicked = true;
                since.restart();
                clickAt(notice.mapToGlobal(notice.rect().center()));
            } else if (releases > 0 || since.elapsed() > 10000) {
                notice.accept();
            }
        });
        // Closed after the release, so the press's drag ends on the notice.
        struct PressCounter : QObject
        {
            int *pressed;
            int *released;
            PressCounter(int *p, int *r) : pressed(p), released(r) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                // A press soon after the last one, at its place, comes
                // as a double click.
                if (e->type() == QEvent::MouseButtonPress
                    || e->type() == QEvent::MouseButtonDblClick)
                    ++*pressed;
                else if (e->type() == QEvent::MouseButtonRelease)
                    ++*released;
                return false;
            }
        } counter(&presses, &releases);
        notice.installEventFilter(&counter);
        poll.start(50);
        notice.infomation(KMessageBox_Message, text, 60000);
        notice.removeEventFilter(&counter);
        QVERIFY(above);
        QCOMPARE(presses, 1);
    }

    // A menu opened over the shared notice (its text's context menu, a
    // combo's list) stays above it: the notice keeps itself above other
    // windows, not above its own popups.
    void menuOverTheNoticeStaysAboveIt()
    {
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        QMenu menu(&notice);
        menu.addAction(QStringLiteral("复制"));
        bool above = false;
        QElapsedTimer since;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &notice, [&] {
            if (!notice.isVisible())
                return;
            if (!since.isValid()) {
                since.start();
                menu.popup(notice.mapToGlobal(notice.rect().center()));
                return;
            }
            // Asked until the menu lies above the notice, for a bounded time.
            above = vktest::StackedAbove(&menu, &notice);
            if (above || since.elapsed() > 5000) {
                menu.hide();
                notice.accept();
            }
        });
        poll.start(50);
        notice.infomation(KMessageBox_Message, QStringLiteral("请在C盘“下载”文件夹中查看导出的表格"), 60000);
        QVERIFY(since.isValid());
        QVERIFY(above);
    }

    void closedDialogGivesTheActivationBack()
    {
        QDialog dialog(host);
        dialog.resize(200, 100);
        QTimer::singleShot(0, &dialog, [&dialog] {
            // Once the dialog is shown and active, it is closed.
            QTimer *poll = new QTimer(&dialog);
            connect(poll, &QTimer::timeout, &dialog, [&dialog] {
                if (QApplication::activeWindow() == &dialog)
                    dialog.accept();
            });
            poll->start(20);
        });
        QCOMPARE(ExecModal(&dialog), int(QDialog::Accepted));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), host, 10000);
    }
};

QTEST_MAIN(TestOverlayActivation)
#include "test_overlayactivation.moc"
