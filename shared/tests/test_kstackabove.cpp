// On a real X display without a window manager, the X server's own stack
// read back: the shared notice lies above the windows that were up before
// it, above a video overlay shown after it and above the main window when
// that raises itself, while a window opened after it (a dialog, modal or
// not, new or shown before) lies above the notice.
#include "xstack.h"

#include "kshared/kmessagebox.h"
#include "kshared/ksharedinit.h"
#include "kstackabove.h"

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
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("modal dialog of the main window") << true << int(Qt::ApplicationModal) << false;
        QTest::newRow("window-modal dialog of the main window") << true << int(Qt::WindowModal) << false;
        QTest::newRow("dialog of the main window") << true << int(Qt::NonModal) << false;
        QTest::newRow("modal dialog without parent") << false << int(Qt::ApplicationModal) << false;
        // Its native window exists already: mapped again, it would keep
        // its old place in the stack, under the notice.
        QTest::newRow("modal dialog shown before the notice") << true << int(Qt::ApplicationModal) << true;
    }
    void windowOpenedLaterStaysAboveTheNotice()
    {
        QFETCH(bool, parented);
        QFETCH(int, modality);
        QFETCH(bool, shownBefore);
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        QDialog dialog(parented ? host.get() : nullptr);
        dialog.setWindowModality(Qt::WindowModality(modality));
        dialog.setGeometry(150, 150, 300, 200);
        if (shownBefore) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.hide();
            QTRY_VERIFY(!mapped(&dialog));
        }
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

    // An overlay of the main window shown while the notice is up (a cell
    // starting to play) stays under the notice.
    void overlayShownLaterStaysUnderTheNotice()
    {
        KMessageBox &notice = KSingleton<KMessageBox>::_instance();
        QWidget overlay(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        overlay.setGeometry(120, 120, 200, 150);
        KeepAbove(&overlay, host.get());
        bool above = false;
        QElapsedTimer since;
        const bool done = whileTheNoticeIsUp([&] {
            if (!overlay.isVisible()) {
                if (!mapped(&notice))
                    return false;
                since.start();
                overlay.show();
                return false;
            }
            if (!mapped(&overlay))
                return false;
            above = vktest::StackedAbove(&notice, &overlay) && vktest::StackedAbove(&overlay, host.get());
            return above || since.elapsed() > 3000;
        });
        QVERIFY(done);
        QVERIFY(above);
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
