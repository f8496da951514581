// The web-page tab in a real web view against the stand-in platform server:
// the page address asked once, the page loaded with the sign-in token as its
// only query item and read back by the page's own script, a refused address
// shown as a warning, and downloads of two tabs answered by one save dialog.
#include "kmodbase/kwebviewextendframe.h"

#include "kshared/kfun.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"

#include "clienttest.h"
#include "platformserver.h"
#include "profilerun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

using namespace KMODBASE;

namespace {

const int kLoadTimeoutMs = 60000;
const QString kToken = QStringLiteral("tok-abc.123");

int countPath(const vktest::PlatformServer &server, const QByteArray &path)
{
    int n = 0;
    for (const auto &r : server.requests())
        n += (r.path == path) ? 1 : 0;
    return n;
}

} // namespace

class TestKWebViewExtendFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The page and the export come from the demo's sample data.
        QVERIFY(m_server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(m_server.start());
        const QString address = m_server.address();
        m_server.setHandler("/index/getWebUrl", [address](const vktest::PlatformServer::Request &r) {
            if (r.formValue("type") == "1")
                return vktest::PlatformServer::Reply::envelope(-1, "null", "页面不存在", "no page");
            if (r.formValue("type") == "2")
                return vktest::PlatformServer::Reply::envelope(0, "\"\"");
            const QByteArray page = "\"http://" + address.toLatin1()
                                    + "/web/page?from=platform&token=stale\"";
            return vktest::PlatformServer::Reply::envelope(0, page);
        });
        KSHARED::SetServerAddr(address);
        KSHARED::SetToken(kToken);
    }

    void cleanup() { KSHARED::SetModalAnswerer({}); }

    void loadsPageWithToken()
    {
        KWebViewExtendFrame frame;
        frame.setProperty("type", KWebPage_BodyTemperatureStatis);
        frame.resize(800, 600);
        frame.show();
        QWebEngineView *view = frame.webView();
        bool pageLoaded = false;
        QStringList events; // what the view went through, told when the load never ends
        QElapsedTimer clock;
        clock.start();
        QObject scope; // the connections below end with this test

        auto note = [&](const QString &what) { events << QStringLiteral("%1 ms %2").arg(clock.elapsed()).arg(what); };
        connect(view, &QWebEngineView::loadStarted, &scope, [&] { note("load started " + view->url().toString()); });
        connect(view, &QWebEngineView::loadFinished, &scope, [&](bool ok) {
            note(QStringLiteral("load finished ok=%1 %2").arg(ok).arg(view->url().toString()));
            pageLoaded = pageLoaded || (ok && view->url().path() == "/web/page");
        });
        connect(view->page(), &QWebEnginePage::renderProcessTerminated, &scope,
                [&](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                    note(QStringLiteral("render process ended status=%1 code=%2").arg(status).arg(code));
                });
        connect(&m_server, &vktest::PlatformServer::requestReceived, &scope,
                [&] { note("server got " + QString::fromUtf8(m_server.requests().last().target)); });

        frame.enterFrame();
        if (!QTest::qWaitFor([&] { return pageLoaded; }, kLoadTimeoutMs)) {
            qWarning().noquote() << "the page did not load:\n  " + events.join("\n  ");
            QFAIL("the page did not load");
        }

        // One form item "type" with the property's value, sent authorised.
        const auto asks = m_server.requests();
        QCOMPARE(countPath(m_server, "/index/getWebUrl"), 1);
        for (const auto &r : asks) {
            if (r.path != "/index/getWebUrl")
                continue;
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.formItems(), (QList<QPair<QString, QString>>{{"type", "3"}}));
            QCOMPARE(r.header("Authorization"), "Bearer " + kToken.toLatin1());
        }
        QCOMPARE(frame.pageAddress(),
                 "http://" + m_server.address() + "/web/page?from=platform&token=stale");
        QCOMPARE(view->url().query(QUrl::FullyEncoded), "token=" + kToken);

        // The page reads the token from its own address.
        QVariant seen;
        view->page()->runJavaScript(
            "[new URLSearchParams(location.search).get('token'),"
            " document.getElementById('state').textContent]",
            [&seen](const QVariant &result) { seen = result; });
        QTRY_VERIFY_WITH_TIMEOUT(seen.isValid(), kLoadTimeoutMs);
        QCOMPARE(seen.toList().value(0).toString(), kToken);
        QCOMPARE(seen.toList().value(1).toString(), QStringLiteral("已登录"));

        // Coming back to the tab reloads the page without asking again.
        const int pageGets = countPath(m_server, "/web/page");
        frame.leaveFrame();
        frame.enterFrame();
        QTRY_VERIFY_WITH_TIMEOUT(countPath(m_server, "/web/page") > pageGets, kLoadTimeoutMs);
        QCOMPARE(countPath(m_server, "/index/getWebUrl"), 1);
    }

    void refusedAddressWarns()
    {
        m_server.clearRequests();
        QStringList warnings;
        KSHARED::SetModalAnswerer([&warnings](QDialog *dialog) -> std::optional<int> {
            if (qobject_cast<KSHARED::KMessageBox *>(dialog) == nullptr)
                return std::nullopt;
            warnings << dialog->findChild<QLabel *>("labelMessage")->text();
            return 1;
        });

        KWebViewExtendFrame frame;
        frame.setProperty("type", KWebPage_BodyTemperature);
        frame.enterFrame();
        QTRY_COMPARE_WITH_TIMEOUT(warnings, QStringList{"页面不存在"}, kLoadTimeoutMs);
        QVERIFY(frame.pageAddress().isEmpty());

        frame.enterFrame();
        QCoreApplication::processEvents();
        QCOMPARE(countPath(m_server, "/index/getWebUrl"), 1);
        QCOMPARE(countPath(m_server, "/web/page"), 0);
        QCOMPARE(warnings.size(), 1);
    }

    // Without a page address there is nothing to load: the view stays blank
    // rather than loading an address made of the token alone.
    void emptyAddressStaysBlank()
    {
        m_server.clearRequests();
        static QStringList warnings;
        warnings.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (type == QtWarningMsg)
                    warnings << text;
                previous(type, context, text);
            });

        KWebViewExtendFrame frame;
        frame.setProperty("type", KWebPage_DisinfectHygiene);
        frame.show();
        frame.enterFrame();
        QTRY_VERIFY_WITH_TIMEOUT(warnings.contains("web page (type 2): no page address to load"),
                                 kLoadTimeoutMs);
        qInstallMessageHandler(previous);

        QCOMPARE(countPath(m_server, "/index/getWebUrl"), 1);
        QVERIFY(frame.pageAddress().isEmpty());
        QCOMPARE(frame.webView()->url(), QUrl("about:blank"));
        for (const auto &r : m_server.requests())
            QVERIFY2(!r.target.contains(kToken.toLatin1()), r.target.constData());
    }

    // Both tabs share the default profile; the handler is connected once.
    void twoTabsOneDownloadOneDialog()
    {
        KWebViewExtendFrame health;
        KWebViewExtendFrame data;
        QTemporaryDir target;
        QVERIFY(target.isValid());
        const QString savedPath = target.filePath("体温.csv");

        int dialogs = 0;
        int answer = 1;
        KSHARED::SetModalAnswerer([&](QDialog *dialog) -> std::optional<int> {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            if (fileDialog == nullptr)
                return std::nullopt;
            ++dialogs;
            fileDialog->selectFile(savedPath);
            return answer;
        });
        // Connected after the handler, so it sees what the handler decided.
        QList<QPointer<QWebEngineDownloadItem>> items;
        QList<QWebEngineDownloadItem::DownloadState> statesAfterHandler;
        const auto connection = connect(
            QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
            [&](QWebEngineDownloadItem *item) {
                items << item;
                statesAfterHandler << item->state();
            });

        const QUrl exportUrl("http://" + m_server.address() + "/web/export/temperature.csv");
        health.webView()->page()->download(exportUrl);
        QTRY_COMPARE_WITH_TIMEOUT(items.size(), 1, kLoadTimeoutMs);
        QCOMPARE(dialogs, 1);
        QVERIFY(statesAfterHandler.at(0) != QWebEngineDownloadItem::DownloadRequested);
        QTRY_VERIFY_WITH_TIMEOUT(items.at(0).isNull() || items.at(0)->isFinished(), kLoadTimeoutMs);
        QFile saved(savedPath);
        QTRY_VERIFY_WITH_TIMEOUT(saved.exists() && saved.size() > 0, kLoadTimeoutMs);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(saved.readAll()).startsWith(QStringLiteral("姓名,班级,体温,时间")));

        // A cancelled dialog leaves the download unaccepted: nothing is saved.
        answer = 0;
        QVERIFY(QFile::remove(savedPath));
        data.webView()->page()->download(exportUrl);
        QTRY_COMPARE_WITH_TIMEOUT(items.size(), 2, kLoadTimeoutMs);
        QCOMPARE(dialogs, 2);
        QCOMPARE(statesAfterHandler.at(1), QWebEngineDownloadItem::DownloadRequested);
        QCoreApplication::processEvents();
        QVERIFY(!QFile::exists(savedPath));
        disconnect(connection);
    }

    // The pages' addresses carry the token: the profile every web tab uses
    // keeps its HTTP cache and cookies in memory, so once a client that
    // loaded the tabs has ended, nothing of them is in its folders. The
    // engine writes cookies out only when its profile goes, hence a child
    // process that ends.
    void profileFoldersHoldNoToken()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString leak = vktest::profileFoldersLeak(
            root.path(), {QStringLiteral("VKTEST_SERVER=") + m_server.address()}, 2 * kLoadTimeoutMs, kToken);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

private:
    vktest::PlatformServer m_server;
};

// The child of profileFoldersHoldNoToken: two tabs load their pages, one
// page keeps the token in a long-lived cookie, a tab comes back, and the
// program ends as the client does.
class ProfileChild : public QObject
{
    Q_OBJECT

private slots:
    void tabsLoadTheirPages()
    {
        KSHARED::SetServerAddr(qEnvironmentVariable("VKTEST_SERVER"));
        KSHARED::SetToken(kToken);
        KWebViewExtendFrame health;
        KWebViewExtendFrame data;
        health.setProperty("type", KWebPage_BodyTemperatureStatis);
        data.setProperty("type", KWebPage_DisinfectStatis);
        QWebEngineProfile *profile = health.webView()->page()->profile();
        QCOMPARE(data.webView()->page()->profile(), profile);
        qInfo().noquote() << vktest::profileFolderMark() + profile->persistentStoragePath();
        qInfo().noquote() << vktest::profileFolderMark() + profile->cachePath();

        int loaded = 0;
        for (KWebViewExtendFrame *frame : {&health, &data}) {
            QWebEngineView *view = frame->webView();
            connect(view, &QWebEngineView::loadFinished, this, [view, &loaded](bool ok) {
                if (ok && view->url().path() == "/web/page")
                    ++loaded;
            });
            frame->resize(640, 480);
            frame->show();
            frame->enterFrame();
        }
        QTRY_VERIFY_WITH_TIMEOUT(loaded >= 2, kLoadTimeoutMs);
        // A page that keeps the token in a long-lived cookie of its own.
        bool stored = false;
        health.webView()->page()->runJavaScript(
            "document.cookie = 'seen=' + new URLSearchParams(location.search).get('token')"
            " + '; max-age=86400; path=/'; document.cookie",
            [&stored](const QVariant &cookies) { stored = cookies.toString().contains(kToken); });
        QTRY_VERIFY_WITH_TIMEOUT(stored, kLoadTimeoutMs);
        // Coming back reloads the page, from the cache when it may.
        health.leaveFrame();
        loaded = 0;
        health.enterFrame();
        QTRY_VERIFY_WITH_TIMEOUT(loaded >= 1, kLoadTimeoutMs);
    }
};

int main(int argc, char *argv[])
{
    // Web engine views need the shared GL context before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (vktest::isProfileChild()) {
        ProfileChild child;
        return QTest::qExec(&child, argc, argv);
    }
    TestKWebViewExtendFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_kwebviewextendframe.moc"
