// The bus location page through a recording script sink: the InitData
// calls for a kindergarten's buses, the critical box of an empty result, the
// plate and alarm forms, the alarm table, and what a missing kindergarten
// sends (nothing). Replies come from the stand-in's sample data.
#include "monitortest.h"

#include "kschoolbuslocationframe.h"
#include "kschoolbusrecords.h"

#include "kshared/kcombobox.h"
#include "kshared/kmapwebpage.h"
#include "kshared/kmodalseam.h"
#include "kshared/ktablewidget.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <algorithm>

using namespace KMODSCHOOLBUS;
using vktest::PlatformServer;

namespace {

// A map call with the milliseconds on the sink's clock when it came in, so that a test can measure
// the time between two calls.
struct SunkCall
{
    QString call;
    qint64 atMs;
};

// One clock for the whole run. The times have no meaning by themselves; only their differences are
// used.
QElapsedTimer &sinkClock()
{
    static QElapsedTimer t;
    return t;
}

QList<SunkCall> &sunk()
{
    static QList<SunkCall> calls;
    return calls;
}

// The markers of the sample's two buses of kindergarten 1000001, as the
// page is given them.
const QString kTwoBuses = QStringLiteral(
    "InitData([{\"latitude\":30.274,\"longitude\":120.155,\"platenumber\":\"浙A·B1234\","
    "\"speed\":36.5,\"time\":\"2026-12-17 07:42:10\"},"
    "{\"latitude\":30.262,\"longitude\":120.121,\"platenumber\":\"浙A·B2345\","
    "\"speed\":0,\"time\":\"2026-12-17 07:41:55\"}])");

} // namespace

class TestSchoolBusLocation : public QObject
{
    Q_OBJECT

    PlatformServer server;
    // The label texts of each dialog that came up, joined to one string per dialog. An empty list
    // means no dialog appeared.
    QStringList boxes;
    // The role numbers found on the dialogs' labels, gathered separately from the texts because
    // only labels with the role property add one.
    QList<int> roles;

    // Looks a widget up by type and object name. A missing one ends the whole run with its name,
    // so callers can use the result without a null check.
    template <class T>
    static T *child(QWidget *page, const char *name)
    {
        T *w = page->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }

    // A page entered once, its kindergarten list in.
    void open(KSchoolBusLocationFrame &page)
    {
        page.resize(900, 600);
        page.enterFrame();
        // Four entries are the placeholder and the three kindergartens of the sample data. The
        // wait is needed because the list comes from the server, and choose can find a name only
        // once it is there.
        QTRY_COMPARE(child<KSHARED::KComboBox>(&page, "cbGarten")->count(), 4);
    }

    // Choosing by text acts like the user's choice: the combo's change signal makes the page ask
    // for the plates. A name that is not in the list gives index -1, which selects nothing.
    void choose(KSchoolBusLocationFrame &page, const QString &garten)
    {
        auto *cb = child<KSHARED::KComboBox>(&page, "cbGarten");
        cb->setCurrentIndex(cb->findText(garten));
    }

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        // Started before the sink is set, because the sink reads the elapsed time, which is
        // undefined for a timer that was never started.
        sinkClock().start();
        KSHARED::KMapPage::setScriptSink([](QWebEnginePage *, const QString &call) {
            sunk().append({call, sinkClock().elapsed()});
        });
        // Takes the place of the user for modal dialogs: notes the texts and the role, then
        // answers 1, the accepted result, so that the page's code goes on at once.
        KSHARED::SetModalAnswerer([this](QDialog *d) -> std::optional<int> {
            QString text;
            for (QLabel *l : d->findChildren<QLabel *>()) {
                text += l->text();
                if (l->property("KMessageBox_role").isValid())
                    roles << l->property("KMessageBox_role").toInt();
            }
            boxes << text;
            return 1;
        });
    }
    void cleanup()
    {
        // The lists are emptied only after the last reply is in; a late one could otherwise add a
        // map call or a box to the next test.
        QTRY_VERIFY(requestsDone());
        server.clearRequests();
        sunk().clear();
        boxes.clear();
        roles.clear();
    }
    void cleanupTestCase()
    {
        // The answerer refers to this test object and both hooks are global, so they are removed
        // before the object goes away.
        KSHARED::KMapPage::setScriptSink(nullptr);
        KSHARED::SetModalAnswerer(nullptr);
    }

    void construction()
    {
        KSchoolBusLocationFrame page;
        QCOMPARE(child<KSHARED::KComboBox>(&page, "cbGarten")->itemText(0),
                 QStringLiteral("选择幼儿园"));
        QCOMPARE(child<KSHARED::KComboBox>(&page, "cbBus")->itemText(0), QStringLiteral("选择校车"));
        QCOMPARE(child<QPushButton>(&page, "buttonRefresh")
                     ->property("KSchoolBusLocationFrame_button_refresh").toBool(), true);
        auto *table = child<KSHARED::KTableWidget>(&page, "tableWidget");
        QCOMPARE(table->columnCount(), 4);
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("位置"));
        // As a child of the web view the button bar floats over the map and takes no room in the
        // page's layout.
        QCOMPARE(page.buttonBar()->parentWidget(), page.webView());
        QCOMPARE(page.buttonBar()->size(), QSize(238, 54));
        // Gives queued work a chance to run before the check that building the page alone sends no
        // request.
        QCoreApplication::processEvents();
        QCOMPARE(server.requestCount(), 0);

        page.resize(900, 600);
        page.enterFrame();
        // The bar keeps 20 pixels from the right and top edges. It is 238 wide, so in a view 900
        // wide it would start at 900 - 238 - 20 = 642.
        QCOMPARE(page.buttonBar()->pos(),
                 QPoint(page.webView()->width() - page.buttonBar()->width() - 20, 20));
        QTRY_COMPARE(formsTo(server, "/education/getAllKindergartens").size(), 1);
        // Only the first entry asks for the kindergartens: after a second one the number of list
        // requests is still 1.
        page.enterFrame();
        QTRY_VERIFY(requestsDone());
        QCOMPARE(formsTo(server, "/education/getAllKindergartens").size(), 1);
    }

    // The floating bar is shown only while its page is: hidden with the page
    // by name, so no other page's view can show it.
    void buttonBarOnlyWhilePageShows()
    {
        QWidget window;
        // The window is the page's parent and deletes it, so the page must not be deleted here.
        auto *page = new KSchoolBusLocationFrame(&window);
        open(*page);
        window.resize(900, 600);
        window.show();
        // A widget is visible only when its window is shown too, so the checks wait until the
        // window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(page->buttonBar()->isVisible());
        page->hide();
        // isHidden asks about the bar itself. isVisible would be false anyway with the page
        // hidden, and so would not show that the bar was hidden on its own.
        QVERIFY(page->buttonBar()->isHidden());
        page->show();
        QVERIFY(page->buttonBar()->isVisible());
        // Showing the page again must also leave the bar in its corner for the current width of
        // the view, which the window may have changed.
        QCOMPARE(page->buttonBar()->pos(),
                 QPoint(page->webView()->width() - page->buttonBar()->width() - 20, 20));
    }

    // Two buses: the call at once and the same call a second later.
    void twoBusesTwice()
    {
        KSchoolBusLocationFrame page;
        open(page);
        choose(page, QStringLiteral("阳光幼儿园"));
        auto *bus = child<KSHARED::KComboBox>(&page, "cbBus");
        // The placeholder and the two plates of this kindergarten. The refresh below comes after
        // this wait, so the choice of bus is settled by then.
        QTRY_COMPARE(bus->count(), 3);
        QCOMPARE(formsTo(server, "/busVideo/getPlatenumberByKid"),
                 (QList<QStringList>{{"pageNum=1", "kid=1000001"}}));
        // The plate is stored as the entry's data as well as its text; the data of the placeholder
        // is not a plate.
        QCOMPARE(bus->itemData(1).toString(), QStringLiteral("浙A·B1234"));

        child<QPushButton>(&page, "buttonRefresh")->click();
        // The first call is looked for by itself, well before the second is due, so that its text
        // and time belong to the immediate call.
        QTRY_COMPARE(sunk().size(), 1);
        QCOMPARE(sunk().at(0).call, kTwoBuses);
        QTRY_COMPARE_WITH_TIMEOUT(sunk().size(), 2, 10000);
        QCOMPARE(sunk().at(1).call, kTwoBuses);
        // The second call is due after a second. Asking for only 900 ms leaves room for a timer
        // that fires slightly early, while two calls in direct succession still fail.
        QVERIFY2(sunk().at(1).atMs - sunk().at(0).atMs >= 900,
                 qPrintable(QString::number(sunk().at(1).atMs - sunk().at(0).atMs)));
        QVERIFY(boxes.isEmpty());
        // No bus chosen: "kid" only.
        QCOMPARE(formsTo(server, "/busVideo/getBusLocationByKid"),
                 (QList<QStringList>{{"kid=1000001"}}));
    }

    // A refresh answered before the first reply's second call: the older
    // markers never come back over the newer ones.
    void newerReplyReplacesSecondCall()
    {
        // The delay belongs to the class and not to one page. A short one keeps the test quick but
        // leaves time to deliver both replies before the first repeat is due.
        KSchoolBusLocationFrame::setSecondCallDelayMs(300);
        KSchoolBusLocationFrame page;
        const QByteArray older = R"({"status":0,"result":[{"platenumber":"A","uploadTime":"t1","speed":1,"latitude":30.1,"longitude":120.1}]})";
        const QByteArray newer = R"({"status":0,"result":[{"platenumber":"A","uploadTime":"t2","speed":2,"latitude":30.2,"longitude":120.2}]})";
        // The replies go straight into the slot, with no server in between, so their order is
        // certain and no time passes between them.
        page.slotRequestBusLocationBack(older);
        page.slotRequestBusLocationBack(newer);
        // Each reply has made its first call by the time the slot returns, so no wait is needed
        // here.
        QCOMPARE(sunk().size(), 2);
        const QString olderCall = sunk().at(0).call;
        const QString newerCall = sunk().at(1).call;
        QVERIFY(newerCall.contains(QLatin1String("t2")));
        // The newer reply's own second call must come; a stray older one
        // would have come before it.
        QTRY_COMPARE_WITH_TIMEOUT(int(std::count_if(sunk().cbegin(), sunk().cend(),
                                                    [&](const SunkCall &c) { return c.call == newerCall; })),
                                  2, 10000);
        QStringList calls;
        for (const SunkCall &c : qAsConst(sunk()))
            calls << c.call;
        // The exact order proves the rule: a repeat of the older call would stand between the two
        // newer ones or make the list longer.
        QCOMPARE(calls, (QStringList{olderCall, newerCall, newerCall}));
        // Other tests measure the normal delay, and the setting outlasts this page, so it is put
        // back.
        KSchoolBusLocationFrame::setSecondCallDelayMs(KSchoolBusLocationFrame::kSecondCallDelayMs);
        QVERIFY(boxes.isEmpty());
    }

    void emptyResultShowsMessage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // A row without reply bytes leaves the sample data in charge, which has no buses for this
        // kindergarten. The text is then the page's own message.
        QTest::newRow("sample kindergarten without buses") << QByteArray() << "该幼儿园暂无校车定位信息";
        // When the server refuses, the box shows the server's message in place of the page's own.
        QTest::newRow("refused") << QByteArray(R"({"status":-1,"message":"无权限"})") << "无权限";
        QTest::newRow("not JSON") << QByteArray("<html>") << "";
    }
    void emptyResultShowsMessage()
    {
        QFETCH(QByteArray, reply);
        if (!reply.isEmpty())
            server.setReply("/busVideo/getBusLocationByKid", PlatformServer::Reply::json(reply));
        KSchoolBusLocationFrame page;
        open(page);
        choose(page, QStringLiteral("彩虹幼儿园"));
        child<QPushButton>(&page, "buttonSearch")->click();
        QTRY_COMPARE(sunk().size(), 1);
        // The map still gets a call with an empty array, which leaves no buses of an earlier
        // answer on it.
        QCOMPARE(sunk().at(0).call, QStringLiteral("InitData([])"));
        QFETCH(QString, message);
        QCOMPARE(boxes, QStringList{message});
        QCOMPARE(roles, QList<int>{4}); // critical
        // Loads the sample again, because the reply set for a row would otherwise stay on the
        // server for later tests.
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    }

    void busAndAlarmForms()
    {
        KSchoolBusLocationFrame page;
        open(page);
        choose(page, QStringLiteral("阳光幼儿园"));
        auto *bus = child<KSHARED::KComboBox>(&page, "cbBus");
        QTRY_COMPARE(bus->count(), 3);
        auto *stack = child<QStackedWidget>(&page, "stackedWidget");
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageLocation"));

        // No bus: "kid" alone.
        child<QPushButton>(&page, "buttonAlarmRecord")->click();
        // The view changes with the click itself, before any alarm reply has come in.
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageAlarmRecord"));
        QTRY_COMPARE(formsTo(server, "/busVideo/driverAlarm"), (QList<QStringList>{{"kid=1000001"}}));
        auto *table = child<KSHARED::KTableWidget>(&page, "tableWidget");
        QTRY_COMPARE(table->rowCount(), 3);

        child<QPushButton>(&page, "buttonToLocation")->click();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageLocation"));

        // A bus: its plate as "platenumber" and as the alarm's "deviceNo".
        bus->setCurrentIndex(2);
        // One usable alarm followed by a number and a null. The entries that are not objects are
        // passed over, so the table ends with one row and not three.
        server.setReply("/busVideo/driverAlarm", envelope(
            R"([{"deviceGuid":"13","platenumber":"浙A·B2345","type":"1","lat":"36.67",)"
            R"("lng":"117.13","createTime":"2026-12-17 08:00:00","alarm":"超速"},7,null])"));
        child<QPushButton>(&page, "buttonRefresh")->click();
        child<QPushButton>(&page, "buttonAlarmRecord")->click();
        QTRY_COMPARE(formsTo(server, "/busVideo/getBusLocationByKid"),
                     (QList<QStringList>{{"kid=1000001", "platenumber=浙A·B2345"}}));
        // This is the second alarm request of the test. value(1) gives an empty list until it has
        // arrived, where at(1) would fail on the missing index.
        QTRY_COMPARE(formsTo(server, "/busVideo/driverAlarm").value(1),
                     (QStringList{"kid=1000001", "deviceNo=浙A·B2345"}));
        QTRY_COMPARE(table->rowCount(), 1);
        QStringList row;
        for (int c = 0; c < 4; ++c)
            row << table->item(0, c)->text();
        // The four columns are plate, alarm text, time and position. The last joins the two
        // coordinates with a comma, latitude first, as the reply's texts give them.
        QCOMPARE(row, (QStringList{"浙A·B2345", "超速", "2026-12-17 08:00:00", "36.67,117.13"}));
        // The first cell also carries the row's key, made of plate and time, since one bus can
        // have several alarms.
        QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toString(),
                 QStringLiteral("浙A·B2345|2026-12-17 08:00:00"));

        // A failed alarm reply keeps the rows.
        server.setReply("/busVideo/driverAlarm", PlatformServer::Reply::envelope(-2, "null"));
        child<QPushButton>(&page, "buttonAlarmRecord")->click();
        // Counts three alarm requests in all, so the wait cannot end on the two before. The events
        // are then run, because a reply that changes nothing leaves no other sign to wait for.
        QTRY_VERIFY(formsTo(server, "/busVideo/driverAlarm").size() == 3 && requestsDone());
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    }

    // Without a kindergarten (or with an id below 1) nothing is asked; the
    // alarm button still switches views; the placeholder empties the buses.
    void noKindergartenSendsNothing()
    {
        KSchoolBusLocationFrame page;
        open(page);
        auto *garten = child<KSHARED::KComboBox>(&page, "cbGarten");
        auto *bus = child<KSHARED::KComboBox>(&page, "cbBus");
        choose(page, QStringLiteral("阳光幼儿园"));
        QTRY_COMPARE(bus->count(), 3);
        bus->setCurrentIndex(1);
        // Drops the requests made while choosing a kindergarten and a bus, so that the count below
        // starts from zero.
        server.clearRequests();
        garten->setCurrentIndex(0);
        // The buses go at once, without a reply: only the placeholder is left, and the plate
        // chosen before is gone with them.
        QCOMPARE(bus->count(), 1);
        QCOMPARE(bus->currentText(), QStringLiteral("选择校车"));
        // The entries keep their id as a floating-point number. 0 and -3 lie on and below the
        // limit, where an id no longer counts as a kindergarten.
        garten->addItem(QStringLiteral("无效"), 0.0);
        garten->addItem(QStringLiteral("负数"), -3.0);
        // The placeholder and the two entries just added, which are the last two of the list.
        for (int index : {0, garten->count() - 2, garten->count() - 1}) {
            garten->setCurrentIndex(index);
            child<QPushButton>(&page, "buttonRefresh")->click();
            child<QPushButton>(&page, "buttonSearch")->click();
            child<QPushButton>(&page, "buttonAlarmRecord")->click();
            QCOMPARE(child<QStackedWidget>(&page, "stackedWidget")->currentWidget()->objectName(),
                     QStringLiteral("pageAlarmRecord"));
        }
        // Something that must come: a later request with a kindergarten.
        choose(page, QStringLiteral("星星幼儿园"));
        // Exactly one request: had one of the nine presses above sent something, it would be
        // counted here too.
        QTRY_COMPARE(server.requestCount(), 1);
        QTRY_VERIFY(requestsDone());
        QCOMPARE(formsTo(server, "/busVideo/getPlatenumberByKid").size(), 1);
        QVERIFY(sunk().isEmpty());
    }

    // Plates of a kindergarten chosen before do not fill the bus combo.
    void stalePlatesDropped()
    {
        server.setHandler("/busVideo/getPlatenumberByKid", [](const PlatformServer::Request &r) {
            // The kindergarten chosen first answers after 400 ms and the second at once, so the
            // old plates arrive last.
            const bool slow = r.formValue("kid") == "1000001";
            PlatformServer::Reply reply = envelope(
                slow ? R"([{"platenumber":"OLD"}])" : R"([{"platenumber":"NEW"},{"x":1},"s"])");
            reply.delayMs = slow ? 400 : 0;
            return reply;
        });
        KSchoolBusLocationFrame page;
        open(page);
        choose(page, QStringLiteral("阳光幼儿园"));
        choose(page, QStringLiteral("星星幼儿园"));
        QTRY_VERIFY(formsTo(server, "/busVideo/getPlatenumberByKid").size() == 2 && requestsDone());
        QCoreApplication::processEvents();
        auto *bus = child<KSHARED::KComboBox>(&page, "cbBus");
        // The placeholder, "NEW" and a blank entry. An object without a plate still makes an entry
        // with empty text, while the bare string in the reply makes none.
        QCOMPARE(bus->count(), 3);
        QCOMPARE(bus->itemText(1), QStringLiteral("NEW"));
        QCOMPARE(bus->itemText(2), QString());
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    }

    void markersOfReplies()
    {
        QList<_K_Bus_Location_Item> buses;
        // The result has to be an array. With an object in its place the reader reports failure,
        // even though the status is 0.
        QVERIFY(!KSchoolBusReplies::readLocations(R"({"status":0,"result":{}})", &buses));
        // Only positions with both coordinates make markers (none at 0,0),
        // and a speed the reply does not give shows as nothing, not 0.
        QVERIFY(KSchoolBusReplies::readLocations(
            R"({"status":0,"result":[{"platenumber":"<b>","speed":"fast","latitude":-7.5,"longitude":"110.5"},
                {"platenumber":"no longitude","speed":3,"latitude":30.1},
                {"platenumber":"no coordinates","speed":3},
                {"platenumber":"text","latitude":"north","longitude":120},
                {"platenumber":"off the globe","latitude":91,"longitude":120},3]})",
            &buses));
        // One of six entries is left. A coordinate may be a number or a text holding one, such as
        // "110.5", but "north" is neither, a latitude of 91 is beyond 90, and the bare 3 is not an
        // object.
        QCOMPARE(buses.size(), 1);
        QString formatted;
        const QString json = KSchoolBusReplies::markersJson(buses, &formatted);
        // The speed "fast" is not a number and becomes null, and the absent time becomes an empty
        // text. The plate's angle brackets are passed on as they are.
        QCOMPARE(json, QStringLiteral("[{\"latitude\":-7.5,\"longitude\":110.5,\"platenumber\":\"<b>\","
                                      "\"speed\":null,\"time\":\"\"}]"));
        // The optional second argument receives the same markers in an indented form, recognised
        // here by its line breaks; the returned text is the compact one.
        QVERIFY(formatted.contains(QLatin1Char('\n')));
    }
};

// A main function of its own is needed because the sharing of OpenGL contexts, which the web view
// relies on, has to be switched on before the application object exists.
int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSchoolBusLocation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_schoolbuslocation.moc"
