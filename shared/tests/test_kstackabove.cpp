// On a real X display without a window manager, the X server's own stack
// read back: the shared notice lies above the windows that were up before
// it and above the main window when that raises itself, while a window
// opened after it (a dialog, modal or not) lies above the notice.
#include "xstack.h"

#include "kshared/kmessagebox.h"
#include "kshared/ksharedinit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

using namespace KSHARED;

namespace {

const QString kText = QStringLiteral("请在C盘“下载”文件夹中查看导出的表格");

bool mapped(QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

} // namespace

class TestStackAbove : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> host;

    // Shows the shared notice and calls step every 50 ms while it is up,
    // until step returns true; then closes it. False when the notice never
    // came up or step never finished within the bound.
    bool whileTheNoticeIsUp(const std::function<bool()> &step)
    {
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        bool finished = false;
        QElapsedTimer since;
        since.start();
        QTimer poll;
        connect(&poll, &QTimer::timeout, &notice, [&] {
            if (!notice.isVisible())
                return;
            if (step()) {
                finished = true;
                notice.accept();
            } else if (since.elapsed() > 15000) {
                notice.accept();
            }
        });
        poll.start(50);
        notice.infomation(KMessageBox_Message, kText, 60000);
        return finished;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        KSingleton<KSharedInit>::_instance();
    }

    void init()
    {
        host.reset(new QWidget);
        host->setGeometry(100, 100, 480, 360);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }

    void cleanup() { host.reset(); }

    // A dialog opened while the notice is up, by the main window or with no
    // parent, modal or not, ends above the notice, and the notice stays
    // above the main window that was there before it.
    void windowOpenedLaterStaysAboveTheNotice_data()
    {
        QTest::addColumn<bool>("parented");
        QTest::addColumn<int>("modality");
        QTest::newRow("modal dialog of the main window") << true << int(Qt::ApplicationModal);
        QTest::newRow("window-modal dialog of the main window") << true << int(Qt::WindowModal);
        QTest::newRow("dialog of the main window") << true << int(Qt::NonModal);
        QTest::newRow("modal dialog without parent") << false << int(Qt::ApplicationModal);
    }
    void windowOpenedLaterStaysAboveTheNotice()
    {
        QFETCH(bool, parented);
        QFETCH(int, modality);
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        QDialog dialog(parented ? host.get() : nullptr);
        dialog.setWindowModality(Qt::WindowModality(modality));
        dialog.setGeometry(150, 150, 300, 200);
        bool noticeAboveHost = false;
        bool dialogAboveNotice = false;
        bool hostUnderNotice = false;
        QElapsedTimer since;
        const bool done = whileTheNoticeIsUp([&] {
            if (!dialog.isVisible()) {
                // The notice is on top of the main window first.
                noticeAboveHost = vktest::StackedAbove(&notice, host.get());
                if (!noticeAboveHost)
                    return false;
                since.start();
                dialog.show();
                return false;
            }
            if (!mapped(&dialog))
                return false;
            // Asked until the dialog lies on top, for a bounded time; the
            // raise that would cover it went to the server before its map.
            dialogAboveNotice = vktest::StackedAbove(&dialog, &notice);
            hostUnderNotice = vktest::StackedAbove(&notice, host.get());
            return dialogAboveNotice || since.elapsed() > 3000;
        });
        dialog.hide();
        QVERIFY(done);
        QVERIFY(noticeAboveHost);
        QVERIFY(dialogAboveNotice);
        QVERIFY(hostUnderNotice);
    }

    // The main window raising itself (maximise, restore) while the notice
    // is up still ends under the notice.
    void mainWindowRaisedStaysUnderTheNotice()
    {
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        bool raised = false;
        bool above = false;
        QElapsedTimer since;
        const bool done = whileTheNoticeIsUp([&] {
            if (!raised) {
                if (!mapped(&notice))
                    return false;
                raised = true;
                since.start();
                host->activateWindow();
                host->raise();
                return false;
            }
            above = vktest::StackedAbove(&notice, host.get());
            return above || since.elapsed() > 3000;
        });
        QVERIFY(done);
        QVERIFY(above);
    }
};

QTEST_MAIN(TestStackAbove)
#include "test_kstackabove.moc"
