// The trip map and current-positions pages in real web views against the
// stand-in server's map API stub: the track and its two markers, lettered
// markers with the first selected, server texts shown as text exactly once,
// the key reaching the API address but never the log, and a blank page
// without a key.
#include "kbusrecords.h"
#include "ksbsupervisecurrentframe.h"
#include "ksbsuperviselisttripdetailframe.h"

#include "kshared/kfun.h"
#include "kshared/kmapsettings.h"
#include "clienttest.h"
#include "mapstub.h"
#include "platformserver.h"
#include "profilerun.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWebEngineCookieStore>
#include <QtTest>

#include <memory>

using namespace KMODMONITOR;

namespace {

const int kWebTimeoutMs = 90000;
const QString kKey = QStringLiteral("5f3c9a0b1d2e4f60718293a4b5c6d7e8");

// Every log record the test process writes: type, category, text and file.
struct LogRecord
{
    QtMsgType type;
    QString category;
    QString text;
    QString file;
};
QMutex g_logMutex;
QList<LogRecord> g_log;
QtMessageHandler g_previous = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append({type, QString::fromLatin1(context.category),
                      text, QString::fromUtf8(context.file)});
    }
    if (g_previous)
        g_previous(type, context, text);
}

QList<LogRecord> logRecords()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

bool logContains(const QString &text)
{
    for (const LogRecord &r : logRecords())
        if (r.text.contains(text))
            return true;
    return false;
}

using vktest::callsOf;
using vktest::evaluate;
using vktest::mapCalls;

bool hasCall(QWebEnginePage *page, const QString &type)
{
    return !callsOf(mapCalls(page), type).isEmpty();
}

QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

class TestBusMap : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;

    QList<vktest::PlatformServer::Request> requestsTo(const QByteArray &path)
    {
        QList<vktest::PlatformServer::Request> out;
        for (const auto &r : server.requests())
            if (r.path == path)
                out << r;
        return out;
    }

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(&captureLog);
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        KSHARED::KMapSettings::write("http://" + server.address() + "/mapapi", kKey);
        KSBSuperviseListTripDetailFrame::setTripRequestDelayMs(0);
    }

    void cleanupTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0,
                                 kWebTimeoutMs);
        // Not one record of the whole run held the key.
        for (const LogRecord &r : logRecords()) {
            QVERIFY2(!r.text.contains(kKey, Qt::CaseInsensitive), qPrintable(r.text));
            QVERIFY2(!r.file.contains(kKey, Qt::CaseInsensitive), qPrintable(r.file));
        }
        qInstallMessageHandler(g_previous);
    }

    void tripDrawsTrackWithBothMarkers()
    {
        server.clearRequests();
        KSBSuperviseListTripDetailFrame page;
        page.resize(800, 600);
        page.show();
        page.setTripId(301);
        page.enterFrame();
        QWebEnginePage *web = page.webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(hasCall(web, "Polyline"), kWebTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(mapCalls(web), "Marker").size(), 2, kWebTimeoutMs);

        QCOMPARE(requestsTo("/bus/trip").size(), 1);
        QCOMPARE(requestsTo("/bus/trip").at(0).formValue("id"), QStringLiteral("301"));

        const QJsonArray calls = mapCalls(web);
        // The load-time map, then the trip's own map.
        const QJsonArray maps = callsOf(calls, "Map");
        QCOMPARE(maps.size(), 2);
        QCOMPARE(maps.at(0).toObject().value("options"), json(R"({"resizeEnable":true,"zoom":11})"));
        QCOMPARE(maps.at(1).toObject().value("options"),
                 json(R"({"resizeEnable":true,"center":[120.13,30.275],"zoom":14,"zooms":[11,16]})"));
        QCOMPARE(callsOf(calls, "InfoWindow").at(0).toObject().value("options"),
                 json(R"({"offset":[0,-30]})"));

        const QJsonObject line = callsOf(calls, "Polyline").at(0).toObject().value("options").toObject();
        QCOMPARE(line.value("path"), json("[[120.10,30.26],[120.11,30.262],[120.12,30.27],"
                                          "[120.13,30.276],[120.145,30.281],[120.16,30.29]]"));
        QCOMPARE(line.value("strokeColor").toString(), QStringLiteral("#3366FF"));
        QCOMPARE(line.value("strokeOpacity").toInt(), 3);
        QCOMPARE(line.value("strokeDasharray"), json("[10,5]"));

        const QJsonArray markers = callsOf(calls, "Marker");
        const QJsonObject from = markers.at(0).toObject().value("options").toObject();
        const QJsonObject to = markers.at(1).toObject().value("options").toObject();
        QCOMPARE(from.value("position"), json("[120.10,30.26]"));
        QCOMPARE(to.value("position"), json("[120.16,30.29]"));
        QCOMPARE(from.value("offset"), json("[-17,-42]"));
        QVERIFY(from.value("content").toString().contains("marker-route marker-marker-bus-from"));
        QVERIFY(to.value("content").toString().contains("marker-route marker-marker-bus-to"));

        // The stub drew them: one line and two marker boxes in the container.
        QCOMPARE(evaluate(web, "document.querySelectorAll('#container polyline').length").toInt(), 1);
        QCOMPARE(evaluate(web, "document.querySelectorAll('#container .marker-route').length").toInt(), 2);

        // The API was asked for with the version and the key; the page
        // address itself carries neither.
        const auto api = requestsTo("/mapapi/maps");
        QVERIFY(!api.isEmpty());
        QCOMPARE(api.at(0).formValue("v"), QStringLiteral("1.4.3"));
        QCOMPARE(api.at(0).formValue("key"), kKey);
        QVERIFY(!requestsTo("/mapapi/js/addToolbar.js").isEmpty());
        QVERIFY(!requestsTo("/mapapi/css/main1119.css").isEmpty());
        QCOMPARE(page.webView()->url(), QUrl("qrc:/file/busmap.jsp"));
    }

    // Bad arguments leave the map as it was.
    void tripIgnoresWhatIsNoTrack()
    {
        KSBSuperviseListTripDetailFrame page;
        page.setTripId(1);
        QWebEnginePage *web = page.webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(hasCall(web, "InfoWindow"), kWebTimeoutMs);
        _K_Bus_Trip trip{"", "[1,2]", "[3,4]", "[[1,2]]"};
        QCOMPARE(evaluate(web, KBusReplies::showTripCall(trip)).toBool(), false);
        trip.center = "[1,\"x\"]";
        QCOMPARE(evaluate(web, KBusReplies::showTripCall(trip)).toBool(), false);
        trip.center = "alert(1)";
        QCOMPARE(evaluate(web, KBusReplies::showTripCall(trip)).toBool(), false);
        trip.center = "[1,2]";
        trip.points = "[[1,2],[3]]";
        QCOMPARE(evaluate(web, KBusReplies::showTripCall(trip)).toBool(), false);
        QCOMPARE(callsOf(mapCalls(web), "Map").size(), 1);
        trip.points = "[[1,2],[3,4]]";
        QCOMPARE(evaluate(web, KBusReplies::showTripCall(trip)).toBool(), true);
        QCOMPARE(callsOf(mapCalls(web), "Map").size(), 2);
    }

    void currentLettersAndEscapesOnce()
    {
        server.clearRequests();
        server.setReply("/bus/current", vktest::PlatformServer::Reply::envelope(0, R"({
            "pages": 1, "page": 1, "center": "", "points": "",
            "buses": [
              {"licensePlate": "<img src=x onerror=alert(1)>", "kindergartenId": 1,
               "kindergartenName": "<b>阳光</b>幼儿园", "busLocation": "30.27,120.15"},
              {"licensePlate": "A&B", "kindergartenId": 2,
               "kindergartenName": "星星 & 月亮", "busLocation": "30.29,120.12"},
              {"licensePlate": "浙A·12345", "kindergartenId": 3,
               "kindergartenName": "彩虹幼儿园", "busLocation": "30.25,120.17"}
            ]})"));
        KSBSuperviseCurrentFrame page(1);
        page.resize(900, 600);
        page.show();
        QWebEnginePage *web = page.webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(hasCall(web, "select"), kWebTimeoutMs);
        QCOMPARE(requestsTo("/bus/current").at(0).formValue("pageNum"), QStringLiteral("1"));

        QJsonArray calls = mapCalls(web);
        QCOMPARE(callsOf(calls, "loadUI").at(0).toObject().value("names"),
                 json(R"(["misc/MarkerList","overlay/SimpleMarker","overlay/SimpleInfoWindow"])"));
        const QJsonArray markers = callsOf(calls, "SimpleMarker");
        QCOMPARE(markers.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject o = markers.at(i).toObject().value("options").toObject();
            QCOMPARE(o.value("iconLabel").toString(), QString(QChar('A' + i)));
            QCOMPARE(o.value("iconStyle").toString(), QStringLiteral("red"));
            QCOMPARE(o.value("containerClassNames").toString(), QStringLiteral("my-marker"));
        }
        QCOMPARE(callsOf(calls, "SimpleInfoWindow").at(0).toObject().value("options")
                     .toObject().value("offset"), json("[0,-37]"));
        QCOMPARE(callsOf(calls, "select").at(0).toObject().value("index").toInt(), 0);
        const QJsonArray styles = callsOf(calls, "setIconStyle");
        QCOMPARE(styles.at(0).toObject().value("label").toString(), QStringLiteral("A"));
        QCOMPARE(styles.at(0).toObject().value("style").toString(), QStringLiteral("purple"));

        // The list shows the server's texts as they are, A selected.
        QCOMPARE(evaluate(web, "Array.from(document.querySelectorAll('#myList .poi-title'))"
                               ".map(e => e.textContent)").toStringList(),
                 (QStringList{"A. <img src=x onerror=alert(1)>", "B. A&B", "C. 浙A·12345"}));
        QCOMPARE(evaluate(web, "Array.from(document.querySelectorAll('#myList .poi-addr'))"
                               ".map(e => e.textContent)").toStringList(),
                 (QStringList{"<b>阳光</b>幼儿园", "星星 & 月亮", "彩虹幼儿园"}));
        QCOMPARE(evaluate(web, "document.querySelector('#myList li.selected .poi-title')"
                               ".textContent").toString(),
                 QStringLiteral("A. <img src=x onerror=alert(1)>"));
        // No server text became markup anywhere on the page.
        QCOMPARE(evaluate(web, "document.querySelectorAll('img, #myList b, .amap-stub-info b')"
                               ".length").toInt(), 0);
        // The info window of the selected bus, then of the next one.
        const QString infoText = QStringLiteral(
            "[document.querySelector('.amap-stub-info .title').textContent,"
            " document.querySelector('.amap-stub-info .body').textContent]");
        QCOMPARE(evaluate(web, infoText).toStringList(),
                 (QStringList{"<img src=x onerror=alert(1)>", "<b>阳光</b>幼儿园"}));

        // The second call re-renders with the recycled objects: still three.
        QTRY_VERIFY_WITH_TIMEOUT(callsOf(mapCalls(web), "render").size() >= 2, kWebTimeoutMs);
        calls = mapCalls(web);
        QCOMPARE(callsOf(calls, "SimpleMarker").size(), 3);
        QCOMPARE(evaluate(web, "document.querySelectorAll('#myList li').length").toInt(), 3);
        // Chosen after that re-render (which selects A again), the next bus
        // shows its own info window.
        evaluate(web, "markerList.selectByDataIndex(1)");
        QCOMPARE(evaluate(web, infoText).toStringList(), (QStringList{"A&B", "星星 & 月亮"}));

        // The UI library came with its version, the API with the key.
        QCOMPARE(requestsTo("/mapapi/ui/main.js").at(0).formValue("v"), QStringLiteral("1.0.11"));
        QCOMPARE(requestsTo("/mapapi/maps").at(0).formValue("v"), QStringLiteral("1.4.14"));
        QCOMPARE(requestsTo("/mapapi/maps").at(0).formValue("key"), kKey);
        server.setHandler("/bus/current", nullptr);
    }

    // The API address with the key fails: the page's console reports it, and
    // the record reaches the log without the key.
    void keyNeverLoggedWhenApiFails()
    {
        server.setHandler("/mapapi/maps", nullptr);
        KSBSuperviseListTripDetailFrame page;
        page.setTripId(2);
        QSignalSpy loaded(page.webView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(kWebTimeoutMs));
        QCOMPARE(loaded.at(0).at(0).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo("/mapapi/maps").isEmpty(), kWebTimeoutMs);
        // Console messages arrive in order: once this one is in, the
        // failure's has been logged too.
        evaluate(page.webView()->page(), "console.error('vk end of page messages')");
        QTRY_VERIFY_WITH_TIMEOUT(logContains("vk end of page messages"), kWebTimeoutMs);
        QVERIFY(logContains("key=<key>"));
        for (const LogRecord &r : logRecords()) {
            QVERIFY2(!r.text.contains(kKey, Qt::CaseInsensitive), qPrintable(r.text));
            QVERIFY2(!r.file.contains(kKey, Qt::CaseInsensitive), qPrintable(r.file));
        }
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    }

    void withoutKeyPagesStayBlank()
    {
        KSHARED::KMapSettings::write("http://" + server.address() + "/mapapi", QString());
        server.clearRequests();
        const int before = logRecords().size();
        {
            KSBSuperviseCurrentFrame current(1);
            KSBSuperviseListTripDetailFrame trip;
            QCOMPARE(current.webView()->page()->url(), QUrl("about:blank"));
            QCOMPARE(trip.webView()->page()->url(), QUrl("about:blank"));
        }
        int warnings = 0;
        const auto records = logRecords();
        for (int i = before; i < records.size(); ++i)
            warnings += records.at(i).type == QtWarningMsg ? 1 : 0;
        QCOMPARE(warnings, 2); // one per page
        QVERIFY(requestsTo("/mapapi/maps").isEmpty());
        QVERIFY(requestsTo("/bus/current").isEmpty());
        KSHARED::KMapSettings::write("http://" + server.address() + "/mapapi", kKey);
    }

    // The API is loaded with the key in its address, and its service may
    // keep the key in a long-lived cookie: the map pages' profile keeps its
    // cache and cookies in memory, so once a client that showed a trip has
    // ended, its folders do not hold the key. The engine writes cookies out
    // only when its profile goes, hence a child process that ends.
    void keyNeverReachesProfileFolders()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString leak = vktest::profileFoldersLeak(
            root.path(), {QStringLiteral("VKTEST_SERVER=") + server.address()}, 2 * kWebTimeoutMs, kKey);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }
};

// The child of keyNeverReachesProfileFolders: a trip's map is drawn, the
// map service keeps the key in a cookie, and the program ends as the client
// does.
class ProfileChild : public QObject
{
    Q_OBJECT

private slots:
    void tripMapIsDrawn()
    {
        const QString server = qEnvironmentVariable("VKTEST_SERVER");
        KSHARED::SetServerAddr(server);
        KSHARED::KMapSettings::write("http://" + server + "/mapapi", kKey);
        KSBSuperviseListTripDetailFrame::setTripRequestDelayMs(0);
        KSBSuperviseListTripDetailFrame page;
        page.resize(800, 600);
        page.show();
        page.setTripId(301);
        page.enterFrame();
        QWebEnginePage *web = page.webView()->page();
        QWebEngineProfile *profile = web->profile();
        qInfo().noquote() << vktest::profileFolderMark() + profile->persistentStoragePath();
        qInfo().noquote() << vktest::profileFolderMark() + profile->cachePath();
        QTRY_VERIFY_WITH_TIMEOUT(hasCall(web, "Polyline"), kWebTimeoutMs);
        // A cookie of the map service's own, as its API may set one (the
        // engine refuses one set by the API's reply to a page of ours).
        bool cookieSet = false;
        connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
                [&cookieSet](const QNetworkCookie &cookie) {
                    cookieSet = cookieSet || cookie.value() == kKey.toUtf8();
                });
        QNetworkCookie cookie("amap_key", kKey.toUtf8());
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        profile->cookieStore()->setCookie(cookie, QUrl("http://" + server + "/mapapi/maps"));
        QTRY_VERIFY_WITH_TIMEOUT(cookieSet, kWebTimeoutMs);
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
    TestBusMap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_busmap.moc"
