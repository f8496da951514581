// The bus supervision tab against the stand-in platform server: the requests
// of the tab and its bus list, the drill-down through travels to a trip map
// and to the current positions, and the map-page calls as the script sink
// receives them (no map settings, so no page loads behind the test's back).
#include "monitortest.h"
#include "tablefit.h"

#include "kbusdetailbutton.h"
#include "kbustravelsdetailbutton.h"
#include "kshared/kmapwebpage.h"
#include "kmodmonitor/kbrightkitchenstovecenterwt.h"
#include "kmodmonitor/kmonitorcenterwt.h"
#include "kmonitortabmgrframe.h"
#include "ksbsupervisecurrentframe.h"
#include "ksbsuperviseframe.h"
#include "ksbsuperviselistdetailframe.h"
#include "ksbsuperviselistframe.h"
#include "ksbsuperviselisttripdetailframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kprogressiveframe.h"
#include "kshared/kpushbutton.h"
#include "kshared/ktablewidget.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

using namespace KMODMONITOR;

namespace {

const int kWaitMs = 30000;

// Every call a map page was handed, in order.
QStringList &sunk()
{
    static QStringList calls;
    return calls;
}

QByteArrayList bodiesTo(const vktest::PlatformServer &server, const QByteArray &path)
{
    QByteArrayList bodies;
    for (const auto &r : server.requests())
        if (r.path == path)
            bodies << r.body;
    return bodies;
}

QWidget *topPage(KSBSuperviseFrame &tab)
{
    return tab.stack()->findChild<QStackedWidget *>()->currentWidget();
}

void goBack(KSBSuperviseFrame &tab)
{
    auto *back = tab.stack()->findChild<QPushButton *>(QStringLiteral("buttonGoBack"));
    QVERIFY(back && back->isVisibleTo(&tab));
    back->click();
}

QPushButton *rowButton(QTableWidget *table, int row)
{
    return qobject_cast<QPushButton *>(table->cellWidget(row, table->columnCount() - 1));
}

const QByteArray kTripReply =
    "{\"status\":0,\"result\":{\"center\":\"[120.1,30.2]\\\"\",\"start\":\"a\\\\b\","
    "\"end\":\"</script>\",\"points\":\"[[1,2],\\r\\n[3,4]]\"},\"message\":\"\"}";
const QString kTripCall = QStringLiteral(
    "showTrip(\"[120.1,30.2]\\\"\",\"[[1,2],[3,4]]\",\"a\\\\b\",\"</script>\")");

} // namespace

class TestBusPages : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        startMonitorTest(server);
        // The kindergartens of this test: one id past a million, which must
        // go out as digits.
        server.setReply("/education/getAllKindergartens", envelope(
            "[{\"kindergartenId\":1000001,\"kindergartenName\":\"阳光幼儿园\"},"
            "{\"kindergartenId\":12,\"kindergartenName\":\"星星幼儿园\"}]"));
        // No map settings: pages stay blank and every call goes to the sink.
        QFile::remove(QStringLiteral("map.ini"));
        KSHARED::KMapPage::setScriptSink(
            [](QWebEnginePage *, const QString &call) { sunk() << call; });
    }
    void init()
    {
        sunk().clear();
        KSBSuperviseListTripDetailFrame::setTripRequestDelayMs(
            KSBSuperviseListTripDetailFrame::kTripRequestDelayMs);
        KSBSuperviseCurrentFrame::setSecondCallDelayMs(KSBSuperviseCurrentFrame::kSecondCallDelayMs);
    }
    void cleanupTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(requestsDone(), kWaitMs);
    }

    void tabRequests()
    {
        // The camera walls the tab manager's other pages hold ask for
        // kindergartens too; they are built, and have asked, first.
        KSHARED::KSingleton<KMonitorCenterWt>::_instance();
        KSHARED::KSingleton<KBrightKitchenStoveCenterWt>::_instance();
        QTRY_VERIFY_WITH_TIMEOUT(requestsDone(), kWaitMs);
        server.clearRequests();
        KMonitorTabMgrFrame mgr;
        auto *tab = qobject_cast<KSBSuperviseFrame *>(
            mgr.tabContentFrame().value(QStringLiteral("monitor#schoolbus_supervise")));
        QVERIFY(tab);
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/education/getAllKindergartens"),
                                  QByteArrayList{""}, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/list"), QByteArrayList{"pageNum=1"},
                                  kWaitMs);

        // The tab's first entry asks again; later entries do not.
        tab->enterFrame();
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/list").size(), 2, kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/list").at(1), QByteArray("pageNum=1"));
        tab->leaveFrame();
        tab->enterFrame();

        KSBSuperviseListFrame *list = tab->listFrame();
        auto *cbGarten = list->findChild<KSHARED::KComboBox *>("cbGarten");
        auto *cbBus = list->findChild<KSHARED::KComboBox *>("cbBus");
        auto *search = list->findChild<KSHARED::KPushButton *>("buttonSearch");
        QTRY_COMPARE_WITH_TIMEOUT(cbGarten->count(), 3, kWaitMs);

        // Both filters on their placeholders: the page number alone.
        search->click();
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/list").size(), 3, kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/list").at(2), QByteArray("pageNum=1"));

        cbGarten->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/list").size(), 4, kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/list").at(3), QByteArray("pageNum=1&kid=1000001"));
        QTRY_COMPARE_WITH_TIMEOUT(cbBus->count(), 3, kWaitMs);
        QCOMPARE(cbBus->itemText(1), QStringLiteral("阳光一号车"));
        QCOMPARE(cbBus->itemData(2).toString(), QStringLiteral("BUS-0002"));

        cbBus->setCurrentIndex(2);
        search->click();
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/list").size(), 5, kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/list").at(4),
                 QByteArray("pageNum=1&kid=1000001&deviceNo=BUS-0002"));

        // Back to "选择幼儿园": nothing is sent and the buses stay; the
        // search that follows is the only new request.
        cbGarten->setCurrentIndex(0);
        cbBus->setCurrentIndex(0);
        search->click();
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/list").size(), 6, kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/list").at(5), QByteArray("pageNum=1"));
        QCOMPARE(cbBus->count(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(requestsDone(), kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/list").size(), 6);
    }

    void busTable()
    {
        KSBSuperviseFrame tab;
        auto *table = tab.listFrame()->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, kWaitMs);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("2"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("阳光二号车"));
        QCOMPARE(table->item(1, 0)->data(Qt::UserRole).toString(), QStringLiteral("BUS-0002"));
        for (int row = 0; row < 4; ++row) {
            auto *button = qobject_cast<KBusDetailButton *>(rowButton(table, row));
            QVERIFY(button);
            QCOMPARE(button->text(), QStringLiteral("查看"));
            QVERIFY(button->property("KBusDetailButton").toBool());
        }

        // A failed reply keeps the rows.
        tab.listFrame()->slotRequestBusBack("{\"status\":-1}");
        QCOMPARE(table->rowCount(), 4);
    }

    void drillDown()
    {
        server.clearRequests();
        KSBSuperviseFrame tab;
        auto *table = tab.listFrame()->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, kWaitMs);

        // The third bus has no device number: it still goes out, empty, and
        // the bus's own trip comes back.
        rowButton(table, 2)->click();
        auto *travels = qobject_cast<KSBSuperviseListDetailFrame *>(topPage(tab));
        QVERIFY(travels);
        QCOMPARE(travels->title(), QStringLiteral("星星校车"));
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/travels"),
                                  QByteArrayList{"kid=12&deviceNo="}, kWaitMs);
        auto *travelTable = travels->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE_WITH_TIMEOUT(travelTable->rowCount(), 1, kWaitMs);
        QCOMPARE(travelTable->item(0, 4)->text(), QStringLiteral("2026-12-17 07:15:00"));
        goBack(tab);

        // The first bus's three trips.
        rowButton(table, 0)->click();
        travels = qobject_cast<KSBSuperviseListDetailFrame *>(topPage(tab));
        QVERIFY(travels);
        QCOMPARE(travels->title(), QStringLiteral("阳光一号车"));
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/travels"),
                                  (QByteArrayList{"kid=12&deviceNo=", "kid=1000001&deviceNo=BUS-0001"}), kWaitMs);
        travelTable = travels->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE_WITH_TIMEOUT(travelTable->rowCount(), 3, kWaitMs);
        QCOMPARE(travelTable->item(0, 4)->text(), QStringLiteral("2026-12-17 07:20:00"));
        QCOMPARE(travelTable->item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("-1"));

        // The travel without id opens the trip of -1.
        auto *travelButton = qobject_cast<KBusTravelsDetailButton *>(rowButton(travelTable, 2));
        QVERIFY(travelButton);
        travelButton->click();
        QPointer<KSBSuperviseListTripDetailFrame> trip =
            qobject_cast<KSBSuperviseListTripDetailFrame *>(topPage(tab));
        QVERIFY(trip);
        QCOMPARE(trip->tripId(), -1);

        // Back deletes the top page at once.
        goBack(tab);
        QVERIFY(trip.isNull());
        QCOMPARE(topPage(tab), travels);
        QPointer<KSBSuperviseListDetailFrame> travelsGuard(travels);
        goBack(tab);
        QVERIFY(travelsGuard.isNull());
        QCOMPARE(topPage(tab), tab.listFrame());

        // "当前校车定位" opens page 1.
        tab.listFrame()->findChild<KSHARED::KPushButton *>("buttonPositioning")->click();
        QPointer<KSBSuperviseCurrentFrame> current =
            qobject_cast<KSBSuperviseCurrentFrame *>(topPage(tab));
        QVERIFY(current);
        QCOMPARE(current->pageNum(), 1);
        goBack(tab);
        QVERIFY(current.isNull());
    }

    // At the window's default size, with the program's style sheets, the
    // bus list and a bus's travels show their dates, times and phone
    // numbers whole.
    void datesAndPhonesWhole_data()
    {
        QTest::addColumn<bool>("travels");
        QTest::newRow("bus list") << false;
        QTest::newRow("travels") << true;
    }
    void datesAndPhonesWhole()
    {
        QFETCH(bool, travels);
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/style/mod_monitor_style.qss"});
        KSBSuperviseFrame tab;
        tab.resize(vktest::defaultTabPageSize());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto *table = tab.listFrame()->findChild<KSHARED::KTableWidget *>("tableWidget");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, kWaitMs);
        if (travels) {
            rowButton(table, 0)->click();
            table = topPage(tab)->findChild<KSHARED::KTableWidget *>("tableWidget");
            QVERIFY(table);
            QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 3, kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(requestsDone(), kWaitMs);
        QVERIFY(!vktest::dateAndPhoneColumns(table).isEmpty());
        QTRY_VERIFY2(vktest::cutDatesAndPhones(table).isEmpty(), qPrintable(vktest::cutDatesAndPhones(table).join("; ")));
    }

    // Going back before the delay ends sends no trip request: the trip of a
    // later page, whose delay ends after the first one's would have, comes
    // alone.
    void backWithinDelaySendsNothing()
    {
        server.clearRequests();
        KSBSuperviseListTripDetailFrame::setTripRequestDelayMs(300);
        KSBSuperviseFrame tab;
        tab.slotShowBusTravelsDetail(5);
        goBack(tab);
        tab.slotShowBusTravelsDetail(6);
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/trip").size(), 1, kWaitMs);
        QCOMPARE(bodiesTo(server, "/bus/trip"), QByteArrayList{"id=6"});
    }

    // A reply that comes before the page has loaded waits for the load.
    void tripCallWaitsForLoad()
    {
        KSBSuperviseListTripDetailFrame page;
        page.slotRequestTripBack(kTripReply);
        QCOMPARE(sunk(), QStringList());
        page.slotWebLoadFinished(true);
        QCOMPARE(sunk(), QStringList{kTripCall});
        // Once loaded, a reply runs at once; a failed reply draws nothing.
        page.slotRequestTripBack(kTripReply);
        QCOMPARE(sunk().size(), 2);
        page.slotRequestTripBack("{\"status\":0,\"result\":[]}");
        page.slotRequestTripBack("not json");
        QCOMPARE(sunk().size(), 2);
    }

    void tripCallDroppedAfterFailedLoad()
    {
        KSBSuperviseListTripDetailFrame page;
        page.slotRequestTripBack(kTripReply);
        page.slotWebLoadFinished(false);
        QCOMPARE(sunk(), QStringList());
        page.slotRequestTripBack(kTripReply);
        QCOMPARE(sunk(), QStringList());
    }

    // Every reply gives two calls, at once and after the delay; a failed one
    // hands the page an empty array.
    void currentCallsTwice()
    {
        KSBSuperviseCurrentFrame::setSecondCallDelayMs(100);
        KSBSuperviseCurrentFrame page(1);
        page.slotRequestCurrentBack("{\"status\":-1,\"result\":null}");
        QCOMPARE(sunk(), QStringList{"InitData([])"});
        QTRY_COMPARE_WITH_TIMEOUT(sunk(), (QStringList{"InitData([])", "InitData([])"}), kWaitMs);
    }

    // The page is deleted before its second call: only the later page's two
    // calls follow its first.
    void secondCallEndsWithPage()
    {
        KSBSuperviseCurrentFrame::setSecondCallDelayMs(200);
        const QByteArray reply =
            "{\"status\":0,\"result\":{\"buses\":[{\"licensePlate\":\"P\","
            "\"kindergartenName\":\"K\",\"busLocation\":\"36.65,117.12\"}]}}";
        const QString call = QStringLiteral(
            "InitData([{\"name\":\"P\",\"address\":\"K\",\"latitude\":\"36.65\",\"longitude\":\"117.12\"}])");
        auto *early = new KSBSuperviseCurrentFrame(1);
        early->slotRequestCurrentBack(reply);
        delete early;
        KSBSuperviseCurrentFrame later(1);
        later.slotRequestCurrentBack("[]");
        QTRY_COMPARE_WITH_TIMEOUT(sunk().size(), 3, kWaitMs);
        QCOMPARE(sunk(), (QStringList{call, "InitData([])", "InitData([])"}));
    }

    // A refresh answered before the first reply's second call: the older
    // positions never come back over the newer ones.
    void newerReplyReplacesSecondCall()
    {
        KSBSuperviseCurrentFrame::setSecondCallDelayMs(300);
        const QByteArray older =
            "{\"status\":0,\"result\":{\"buses\":[{\"licensePlate\":\"P\","
            "\"kindergartenName\":\"K\",\"busLocation\":\"36.65,117.12\"}]}}";
        const QByteArray newer =
            "{\"status\":0,\"result\":{\"buses\":[{\"licensePlate\":\"P\","
            "\"kindergartenName\":\"K\",\"busLocation\":\"36.70,117.20\"}]}}";
        const QString olderCall = QStringLiteral(
            "InitData([{\"name\":\"P\",\"address\":\"K\",\"latitude\":\"36.65\",\"longitude\":\"117.12\"}])");
        const QString newerCall = QStringLiteral(
            "InitData([{\"name\":\"P\",\"address\":\"K\",\"latitude\":\"36.70\",\"longitude\":\"117.20\"}])");
        KSBSuperviseCurrentFrame page(1);
        page.slotRequestCurrentBack(older);
        page.slotRequestCurrentBack(newer);
        // The newer reply's own second call must come; a stray older one
        // would have come before it.
        QTRY_COMPARE_WITH_TIMEOUT(sunk().count(newerCall), 2, kWaitMs);
        QCOMPARE(sunk(), (QStringList{olderCall, newerCall, newerCall}));
    }

    // The refresh button asks again, also before any page load.
    void refreshRequests()
    {
        server.clearRequests();
        KSBSuperviseCurrentFrame page(3);
        page.findChild<KSHARED::KPushButton *>("buttonRefresh")->click();
        QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(server, "/bus/current"), QByteArrayList{"pageNum=3"},
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(sunk().size(), 1, kWaitMs);
        QVERIFY(sunk().at(0).startsWith("InitData([{\"name\":\"浙A·B1234\""));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestBusPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buspages.moc"
