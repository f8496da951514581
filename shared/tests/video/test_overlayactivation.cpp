// On a real X display without a window manager: a press on a cell's overlay
// button and a modal dialog that closes leave the main window the active
// one, so the walls keep their overlay buttons shown.
#include "fakefacade.h"

#include "kshared/kbasevideoframe.h"
#include "kshared/kbasevideomaskframe.h"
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
