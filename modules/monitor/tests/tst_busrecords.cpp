// The bus replies and the calls the bus pages hand their map pages: records
// read by their keys, the showTrip call with its texts kept as data, and the
// current positions' entries by their busLocation.
#include "kbusrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace KMODMONITOR;
using namespace KMODMONITOR::KBusReplies;

namespace {

// Wraps the text of a buses array in a successful reply. Here the array sits one level deeper than
// in the list replies: "result" is an object holding "buses". The argument is pasted in as it
// stands, so it must be valid JSON with its own brackets.
QByteArray currentReply(const QByteArray &buses)
{
    return "{\"status\":0,\"result\":{\"pages\":1,\"buses\":" + buses + "}}";
}

} // namespace

// QtTest finds the private slots through the meta-object. A slot ending in _data fills a table,
// and the slot of the same name without the suffix runs once per row.
class TestBusRecords : public QObject
{
    Q_OBJECT

private slots:
    void busList()
    {
        QList<_K_Bus_Item> buses;
        // Of the four array elements only the two objects become buses; null and 5 are skipped
        // without failing the reply.
        QVERIFY(readBusList("{\"status\":0,\"result\":["
            "{\"driverPhone\":\"139\",\"deviceNo\":\"D1\",\"plateNumber\":\"浙A\",\"deviceName\":\"一号\","
            "\"deviceId\":7,\"kindergartenName\":\"阳光\",\"kindergartenId\":1000000},"
            "null, 5, {\"deviceName\":\"二号\"}]}", &buses));
        QCOMPARE(buses.size(), 2);
        QCOMPARE(buses.at(0).driverPhone, QStringLiteral("139"));
        QCOMPARE(buses.at(0).deviceNo, QStringLiteral("D1"));
        QCOMPARE(buses.at(0).plateNumber, QStringLiteral("浙A"));
        QCOMPARE(buses.at(0).deviceName, QStringLiteral("一号"));
        QCOMPARE(buses.at(0).deviceId, 7);
        QCOMPARE(buses.at(0).kindergartenName, QStringLiteral("阳光"));
        QCOMPARE(buses.at(0).kindergartenId, 1000000);
        // The second object has only a deviceName: a missing text reads as empty and a missing
        // kindergartenId as -1, not 0.
        QCOMPARE(buses.at(1).deviceNo, QString());
        QCOMPARE(buses.at(1).kindergartenId, -1);
    }

    void failedListReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no json") << QByteArray("<html>");
        QTest::newRow("array root") << QByteArray("[]");
        QTest::newRow("status -1") << QByteArray("{\"status\":-1,\"result\":[]}");
        QTest::newRow("result object") << QByteArray("{\"status\":0,\"result\":{}}");
        QTest::newRow("empty") << QByteArray();
    }
    void failedListReplies()
    {
        QFETCH(QByteArray, reply);
        // Starts with one default record, so the isEmpty check shows that a failed read clears the
        // caller's list.
        QList<_K_Bus_Item> buses{_K_Bus_Item()};
        QVERIFY(!readBusList(reply, &buses));
        QVERIFY(buses.isEmpty());
        QList<_K_Bus_Travel_Item> travels;
        QVERIFY(!readTravels(reply, &travels));
    }

    void travelWithoutIdReadsMinusOne()
    {
        QList<_K_Bus_Travel_Item> travels;
        // The second record does carry an id, but as the string "302"; it is not converted to a
        // number and reads as -1.
        QVERIFY(readTravels("{\"status\":0,\"result\":["
            "{\"deviceName\":\"一号\",\"teacherPhone\":\"137\",\"linenum\":\"18\",\"startTime\":\"07:20\","
            "\"endTime\":\"08:05\",\"id\":301,\"trajectory\":\"t\"},"
            "{\"deviceName\":\"一号\",\"id\":\"302\"}]}", &travels));
        QCOMPARE(travels.size(), 2);
        QCOMPARE(travels.at(0).id, 301);
        QCOMPARE(travels.at(0).linenum, QStringLiteral("18"));
        QCOMPARE(travels.at(0).trajectory, QStringLiteral("t"));
        QCOMPARE(travels.at(1).id, -1);
    }

    void tripReply()
    {
        _K_Bus_Trip trip;
        // The four values are strings that contain array text, not JSON arrays. The escaped \r\n
        // becomes a real line break pair when parsed, and readTrip keeps it; showTripCall is what
        // drops it.
        QVERIFY(readTrip("{\"status\":0,\"result\":{\"center\":\"[1,2]\",\"start\":\"[3,4]\","
            "\"end\":\"[5,6]\",\"points\":\"[[1,2],\\r\\n[3,4]]\"}}",
                         &trip));
        QCOMPARE(trip.center, QStringLiteral("[1,2]"));
        QCOMPARE(trip.points, QStringLiteral("[[1,2],\r\n[3,4]]"));
        QVERIFY(!readTrip("{\"status\":0,\"result\":[]}", &trip));
        QVERIFY(!readTrip("{\"status\":3,\"result\":{}}", &trip));
        // Expected messages must be registered before the call that logs them, and QtTest fails
        // the test if one never arrives. So these two lines also check that "message" is logged as
        // critical and "debugMessage" as debug.
        QTest::ignoreMessage(QtCriticalMsg, "行程不存在");
        QTest::ignoreMessage(QtDebugMsg, "no trip");
        QVERIFY(!readTrip("{\"status\":-1,\"result\":null,\"message\":\"行程不存在\","
            "\"debugMessage\":\"no trip\"}", &trip));
    }

    // Each text reaches showTrip as one string literal whose value is the
    // text itself; only the "\r\n" pairs of the points go.
    void showTripKeepsTextsAsData()
    {
        _K_Bus_Trip trip;
        trip.center = QStringLiteral("[120.1,\"30\"]");
        // Pasted in unescaped, the \"); would end the literal and the call, and alert(1) would run
        // as code.
        trip.points = QStringLiteral("[[1,2],\r\n[3,4]]\\\");alert(1);//\r\n");
        trip.start = QStringLiteral("</script><script>alert(1)</script>");
        // Single line breaks stay, as \n and \r escapes. U+2028 is escaped too, since older
        // JavaScript engines take it as a line end inside a literal.
        trip.end = QStringLiteral("a\nb\rc\u2028d'e");
        QCOMPARE(showTripCall(trip),
                 QStringLiteral("showTrip(\"[120.1,\\\"30\\\"]\","
                                "\"[[1,2],[3,4]]\\\\\\\");alert(1);//\","
                                "\"</script><script>alert(1)</script>\","
                                "\"a\\nb\\rc\\u2028d'e\")"));

        // Read back as JSON, the four literals give the texts unchanged.
        const QString call = showTripCall(trip);
        // "showTrip(" is 9 characters; taking size - 10 from there also leaves off the closing
        // parenthesis. The remaining arguments, put in brackets, parse as one JSON array.
        const QString args = call.mid(9, call.size() - 10);
        const QJsonArray values = QJsonDocument::fromJson("[" + args.toUtf8() + "]").array();
        QCOMPARE(values.size(), 4);
        QCOMPARE(values.at(0).toString(), trip.center);
        QCOMPARE(values.at(1).toString(), QStringLiteral("[[1,2],[3,4]]\\\");alert(1);//"));
        QCOMPARE(values.at(2).toString(), trip.start);
        QCOMPARE(values.at(3).toString(), trip.end);
    }

    void busLocations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("entries");
        QTest::newRow("two parts") << "36.65,117.12"
                                   << "[{\"name\":\"P\",\"address\":\"K\",\"latitude\":\"36.65\",\"longitude\":\"117.12\"}]";
        // An empty part still counts: ",117.12" splits in two, so the entry is kept with an empty
        // latitude. Only a location with exactly two parts gives an entry.
        QTest::newRow("empty latitude") << ",117.12"
                                        << "[{\"name\":\"P\",\"address\":\"K\",\"latitude\":\"\",\"longitude\":\"117.12\"}]";
        QTest::newRow("no comma") << "36.65" << "[]";
        QTest::newRow("three parts") << "36.65,117.12,0" << "[]";
        QTest::newRow("empty") << "" << "[]";
    }
    void busLocations()
    {
        QFETCH(QString, location);
        QFETCH(QString, entries);
        const QByteArray bus = "[{\"licensePlate\":\"P\",\"kindergartenId\":1,\"kindergartenName\":\"K\","
            "\"busLocation\":\"" + location.toUtf8() + "\"}]";
        // Compares exact text, so key order counts: name, address, latitude, longitude. A
        // QJsonObject would write its keys sorted, with address first. The coordinates stay
        // strings, so their digits are not reformatted.
        QCOMPARE(positionEntriesJson(currentReply(bus)), entries);
    }

    void entriesKeepOrderAndEscape()
    {
        QString formatted;
        const QString json = positionEntriesJson(currentReply("["
            "{\"licensePlate\":\"A\\\"B</script>\",\"kindergartenName\":\"<b>园</b>\",\"busLocation\":\"1,2\"},"
            "{\"licensePlate\":\"浙A\",\"kindergartenName\":\"K\",\"busLocation\":\"3,4\"},"
            "7, null]"), &formatted);
        QCOMPARE(json, QStringLiteral("[{\"name\":\"A\\\"B</script>\",\"address\":\"<b>园</b>\","
                                      "\"latitude\":\"1\",\"longitude\":\"2\"},"
                                      "{\"name\":\"浙A\",\"address\":\"K\",\"latitude\":\"3\",\"longitude\":\"4\"}]"));
        // The formatted copy is compared as parsed JSON, which leaves its whitespace free, while
        // the compact text above must match exactly.
        QCOMPARE(QJsonDocument::fromJson(formatted.toUtf8()),
                 QJsonDocument::fromJson(json.toUtf8()));
        QCOMPARE(initDataCall(json), "InitData(" + json + ")");
    }

    // A failed reply still gives "[]", so the page gets a well-formed InitData call; from the text
    // alone a failure looks the same as no buses.
    void failedPositionsGiveEmptyArray_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no json") << QByteArray("oops");
        QTest::newRow("status -1") << QByteArray("{\"status\":-1,\"result\":{\"buses\":[]}}");
        QTest::newRow("result array") << QByteArray("{\"status\":0,\"result\":[]}");
        QTest::newRow("buses object") << QByteArray("{\"status\":0,\"result\":{\"buses\":{}}}");
        QTest::newRow("no buses") << QByteArray("{\"status\":0,\"result\":{\"pages\":1}}");
    }
    void failedPositionsGiveEmptyArray()
    {
        QFETCH(QByteArray, reply);
        QCOMPARE(initDataCall(positionEntriesJson(reply)), QStringLiteral("InitData([])"));
    }
};

// Supplies main with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBusRecords)
#include "tst_busrecords.moc"
