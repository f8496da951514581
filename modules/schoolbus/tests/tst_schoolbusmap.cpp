// The bus location map page in a real web view against the stand-in
// server's map API stub: the sample buses as markers A and B with A
// selected, server texts shown as text exactly once, and a second InitData
// showing its new values in the info window handed back for reuse.
#include "kschoolbuslocationframe.h"
#include "kschoolbusrecords.h"

#include "kshared/kcombobox.h"
#include "kshared/kfun.h"
#include "kshared/kmapsettings.h"
#include "mapstub.h"
#include "platformserver.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace KMODSCHOOLBUS;

namespace {

const int kWebTimeoutMs = 90000;
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

using vktest::callsOf;
using vktest::evaluate;

// Title and body lines of the info window shown, as text.
const QString kInfoText = QStringLiteral(
    "Array.from(document.querySelectorAll('.amap-stub-info')).filter(e => e.isConnected && "
    "e.style.display !== 'none').map(e => e.textContent)");

} // namespace

class TestSchoolBusMap : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(server.start());
        KSHARED::SetServerAddr(server.address());
        KSHARED::KMapSettings::write("http://" + server.address() + "/mapapi", kKey);
    }
    void cleanupTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0,
                                 kWebTimeoutMs);
    }

    void sampleBusesAndReusedInfoWindow()
    {
        KSchoolBusLocationFrame page;
        page.resize(900, 600);
        page.show();
        page.enterFrame();
        QWebEnginePage *web = page.webView()->page();
        QTRY_COMPARE_WITH_TIMEOUT(page.webView()->url(), QUrl("qrc:/file/current.html"), kWebTimeoutMs);
        auto *garten = page.findChild<KSHARED::KComboBox *>("cbGarten");
        QTRY_COMPARE_WITH_TIMEOUT(garten->count(), 4, kWebTimeoutMs);
        // The marker list is ready before the first refresh.
        QTRY_VERIFY_WITH_TIMEOUT(!callsOf(web, "MarkerList").isEmpty(), kWebTimeoutMs);

        garten->setCurrentIndex(garten->findText(QStringLiteral("阳光幼儿园")));
        page.findChild<QPushButton *>("buttonRefresh")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!callsOf(web, "select").isEmpty(), kWebTimeoutMs);
        const QJsonArray markers = callsOf(web, "SimpleMarker");
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers.at(0).toObject().value("options").toObject().value("iconLabel").toString(),
                 QStringLiteral("A"));
        QCOMPARE(markers.at(1).toObject().value("options").toObject().value("iconLabel").toString(),
                 QStringLiteral("B"));
        QCOMPARE(callsOf(web, "select").at(0).toObject().value("index").toInt(), 0);
        QCOMPARE(callsOf(web, "setIconStyle").at(0).toObject().value("style").toString(),
                 QStringLiteral("purple"));
        QCOMPARE(callsOf(web, "SimpleInfoWindow").at(0).toObject().value("options").toObject()
                     .value("offset"), QJsonValue(QJsonArray{0, -37}));
        QCOMPARE(evaluate(web, kInfoText).toStringList(),
                 QStringList{"车牌:浙A·B1234速度：36.5时间：2026-12-17 07:42:10"});
        QCOMPARE(evaluate(web, "Array.from(document.querySelectorAll('#myList li.poibox'))"
                               ".map(e => e.textContent)").toStringList(),
                 (QStringList{"车牌:浙A·B1234速度：36.5时间：2026-12-17 07:42:10",
                              "车牌:浙A·B2345速度：0时间：2026-12-17 07:41:55"}));
        // The second, delayed call renders the same again with the recycled
        // objects.
        QTRY_VERIFY_WITH_TIMEOUT(callsOf(web, "render").size() >= 2, kWebTimeoutMs);
        QCOMPARE(callsOf(web, "SimpleMarker").size(), 2);

        // Markup and entities in server texts stay text, escaped once.
        QList<_K_Bus_Location_Item> buses;
        buses.append({QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("<b>t</b>"),
                      12.5, 30.1, 120.1});
        buses.append({QStringLiteral("A&B"), QStringLiteral("&amp;"), 3, 30.2, 120.2});
        evaluate(web, KSchoolBusReplies::initDataCall(KSchoolBusReplies::markersJson(buses)));
        QCOMPARE(evaluate(web, kInfoText).toStringList(),
                 QStringList{"车牌:<img src=x onerror=alert(1)>速度：12.5时间：<b>t</b>"});
        QCOMPARE(evaluate(web, "document.querySelectorAll('img, .amap-stub-info b, #myList b')"
                               ".length").toInt(), 0);
        evaluate(web, "markerList.selectByDataIndex(1)");
        QCOMPARE(evaluate(web, kInfoText).toStringList(),
                 QStringList{"车牌:A&B速度：3时间：&amp;"});
        QCOMPARE(evaluate(web, "document.querySelector('#myList li.selected .bus-plate')"
                               ".textContent").toString(), QStringLiteral("车牌:A&B"));
        // The windows were handed back for reuse and took the new texts.
        QVERIFY(!callsOf(web, "setInfoTitle").isEmpty());
        QCOMPARE(callsOf(web, "SimpleInfoWindow").size(), 2);

        // Other values again: the reused window shows them.
        buses[0] = {QStringLiteral("浙B·99999"), QStringLiteral("2026-12-17 09:00:00"), 61, 30.3, 120.3};
        evaluate(web, KSchoolBusReplies::initDataCall(KSchoolBusReplies::markersJson(buses)));
        QCOMPARE(evaluate(web, kInfoText).toStringList(),
                 QStringList{"车牌:浙B·99999速度：61时间：2026-12-17 09:00:00"});
        QCOMPARE(callsOf(web, "SimpleInfoWindow").size(), 2);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSchoolBusMap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_schoolbusmap.moc"
