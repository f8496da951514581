// On a real X display without a window manager: a press on a cell's overlay
// button and a modal dialog that closes leave the main window the active
// one, so the walls keep their overlay buttons shown.
#include "fakefacade.h"

#include "kshared/kbasevideoframe.h"
#include "kshared/kbasevideomaskframe.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kpushbutton.h"
#include "kshared/ksharedinit.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace KSHARED;

class TestOverlayActivation : public QObject
{
    Q_OBJECT

    QWidget *host = nullptr;
    KBaseVideoFrame *frame = nullptr;

    // A real press through the X server, as a user's.
    static bool clickAt(const QPoint &p)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                  QString::number(p.x()), QString::number(p.y()),
                                  QStringLiteral("click"), QStringLiteral("1")})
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
        host->setGeometry(100, 100, 480, 360);
        frame = new KBaseVideoFrame(host);
        frame->setGeometry(20, 20, 400, 300);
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

    // The main window raised over the overlay (as maximising or full screen
    // does without a window manager): the overlay shown again comes on top,
    // and a press on its button reaches it.
    void overlayShownAgainIsOnTop()
    {
        KPushButton *add = frame->mask()->buttonImportentOp();
        QTRY_VERIFY(add->isVisible());
        frame->mask()->hide();
        host->raise();
        QCoreApplication::processEvents();
        frame->mask()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame->mask()));
        QSignalSpy added(frame, &KBaseVideoFrame::signalAddToImportentList);
        QVERIFY(clickAt(add->mapToGlobal(add->rect().center())));
        QVERIFY(added.wait(10000));
    }

    // The shared notice shown a second time, after the main window was
    // raised over it, lies above the main window while it is up.
    void noticeShownAgainIsOnTop()
    {
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        auto stackedAbove = [&] {
            QProcess tree;
            tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
            if (!tree.waitForFinished(10000))
                return -1;
            // Children are listed from the bottom of the stack to its top.
            const QString out = QString::fromLocal8Bit(tree.readAllStandardOutput());
            const int hostAt = out.indexOf(QStringLiteral("0x%1 ").arg(host->winId(), 0, 16));
            const int noticeAt = out.indexOf(QStringLiteral("0x%1 ").arg(notice.winId(), 0, 16));
            return hostAt >= 0 && noticeAt >= 0 ? int(noticeAt > hostAt) : -1;
        };
        for (int round = 0; round < 2; ++round) {
            int above = -2;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &notice, [&] {
                if (notice.isVisible() && above == -2) {
                    QCoreApplication::processEvents();
                    above = stackedAbove();
                    notice.accept();
                }
            });
            poll.start(50);
            notice.infomation(KMessageBox_Message, QStringLiteral("请在C盘“下载”文件夹中查看导出的表格"), 60000);
            QCOMPARE(above, 1);
            host->raise();
            QCoreApplication::processEvents();
        }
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
