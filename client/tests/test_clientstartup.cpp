// Start-up: the order in which the twelve libraries are initialised, what
// the client's own initialisation installs, the restart decision after the
// event loop, and the end of a run with requests still running.
#include "clientmoduleinit.h"
#include "clientstartup.h"
#include "kclientmainframe.h"

#include "kmodbase/kmodelitem.h"
#include "kmodinfo/modinfoinit.h"
#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/krequestpostrannable.h"
#include "kshared/krequesttimeout.h"
#include "kshared/ksharedinit.h"

#include "platformserver.h"

#include <QApplication>
#include <QSettings>
#include <QThreadPool>
#include <QtTest>

using vktest::PlatformServer;

class TestClientStartup : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        KSHARED::SetServerAddr(m_server.address());
        m_server.setReply(QStringLiteral("/index/getEducationInfo"),
                          PlatformServer::Reply::envelope(0, R"({"username":"u"})"));
        // The window's module bar holds one plain button: the feature
        // modules' pages are not what these tests look at.
        KMODMGR::KModuleItemMgrFrame::setModules(
            {{QStringLiteral("plain"), QStringLiteral("P"), QString(),
              [](QWidget *p) { return new KMODBASE::KModelItem(p); }}});
        // Dialogs run by the window during these tests are answered.
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(0); });
    }

    void cleanup()
    {
        KCLIENT::SetRestartStarter({});
        KCLIENT::SetProcessEnder({});
    }

    void initialisationOrder()
    {
        const QStringList expected = {
            "velkoDSQ",     "KShared",       "KSignIn",  "KModMgr",     "KModHomePage",   "KModMonitor",
            "KModSchoolBus", "KModInfo",     "KModMessage", "KModHealth", "KModAttendance", "KModData"};
        QStringList names;
        for (const KCLIENT::ModuleInitEntry &entry : KCLIENT::ModuleInitOrder())
            names << QString::fromLatin1(entry.library);
        QCOMPARE(names, expected);

        // Each entry is the library's one object.
        const QList<KCLIENT::ModuleInitEntry> order = KCLIENT::ModuleInitOrder();
        QCOMPARE(&order.at(0).instance(), static_cast<KSHARED::ModuleInitialization *>(&ClientModuleInit::_instance()));
        QCOMPARE(&order.at(1).instance(), static_cast<KSHARED::ModuleInitialization *>(&KSHARED::KSharedInit::_instance()));
        QCOMPARE(&order.at(7).instance(), static_cast<KSHARED::ModuleInitialization *>(&KMODINFO::ModInfoInit::_instance()));
        for (const KCLIENT::ModuleInitEntry &entry : order)
            QCOMPARE(&entry.instance(), &entry.instance());
    }

    // The sheets are appended in library order, so a later library's rule
    // wins; the client's own comes first and the data module's last.
    void sheetsAndTranslationAfterInit()
    {
        qApp->setStyleSheet(QString());
        InitModules();
        const QString sheet = qApp->styleSheet();
        const QStringList markers = {
            QStringLiteral("QFrame#topFrame"),                 // velkoDSQ
            QStringLiteral("KClassification_name_label"),      // KModInfo
            QStringLiteral("input_lineedit"),                  // KModHealth
            QStringLiteral("KAttendance_TextEdit"),            // KModAttendance
            QStringLiteral("Data statistics module"),          // KModData
        };
        int last = -1;
        for (const QString &marker : markers) {
            const int at = sheet.indexOf(marker);
            QVERIFY2(at > last, qPrintable(marker));
            last = at;
        }
        QVERIFY(sheet.contains(QStringLiteral("QPushButton[KDialog_button_save=\"true\"]:flat")));
        QVERIFY(sheet.contains(QStringLiteral("QPushButton[KDialog_button_cancel=\"true\"]:flat")));
        QVERIFY(sheet.contains(QStringLiteral("QLineEdit[KClassification_name_edit=\"true\"]")));

        // Qt's own texts in Chinese, from the merged catalogue.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    void finishRun_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("window closed") << 0 << false;
        QTest::newRow("log-out or sign in again") << 10001 << true;
        QTest::newRow("any other code") << 1 << false;
    }

    // The window state is stored for every code; only 10001 starts a copy
    // of the program, with its own file.
    void finishRun()
    {
        QFETCH(int, code);
        QFETCH(bool, restarts);
        QStringList started;
        KCLIENT::SetRestartStarter([&started](const QString &program) {
            started << program;
            return true;
        });
        QSettings(QStringLiteral("vk"), QStringLiteral("app")).clear();

        KCLIENT::KClientMainFrame window;
        window.slotShowWnd(1);
        window.move(QPoint(33, 44));
        QCOMPARE(KCLIENT::FinishRun(code, window), code);

        QCOMPARE(started.size(), restarts ? 1 : 0);
        if (restarts)
            QCOMPARE(started.first(), QCoreApplication::applicationFilePath());
        QSettings settings(QStringLiteral("vk"), QStringLiteral("app"));
        QCOMPARE(settings.value(QStringLiteral("ismax")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("pos")).toPoint(), window.pos());
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
    }

    // A request still running when the run ends: the process ends at once
    // with the run's code instead of waiting for it.
    void runningRequestEndsProcessAtOnce()
    {
        KSHARED::SetRequestTransferTimeout(1500);
        PlatformServer::Reply never;
        never.silent = true;
        m_server.setReply(QStringLiteral("/hang"), never);
        auto *job = new KSHARED::KRequestPostRannable(
            QStringLiteral("http://%1/hang").arg(m_server.address()), QString());
        QThreadPool::globalInstance()->start(job);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount() > 0, 5000);

        QList<int> ended;
        KCLIENT::SetProcessEnder([&ended](int c) { ended << c; });
        KCLIENT::KClientMainFrame window;
        QCOMPARE(KCLIENT::FinishRun(0, window), 0);
        QCOMPARE(ended, QList<int>{0});

        // Without running requests nothing ends the process.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        ended.clear();
        KCLIENT::FinishRun(0, window);
        QVERIFY(ended.isEmpty());
        KSHARED::SetRequestTransferTimeout(KSHARED::kRequestTransferTimeoutMs);
    }

    void signInRefusedGivesZero()
    {
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(0); });
        QCOMPARE(ShowSignInDialog(), 0);
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(1); });
        QCOMPARE(ShowSignInDialog(), 1);
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(0); });
    }
};

QTEST_MAIN(TestClientStartup)
#include "test_clientstartup.moc"
