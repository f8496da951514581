// Reading the walls' records: the stream address by "rtmpType", region
// lists, kindergarten lists and the kindergarten id as the "kid" field.
#include "kmonitorrecords.h"

#include "kshared/kgartenrecord.h"

#include <cJSON.h>

#include <QtTest>

using namespace KMODMONITOR;

// JSON written with single quotes, so the test data reads without escapes.
static QByteArray J(const char *text)
{
    // A copy is changed, because the literal itself is read-only.
    QByteArray b(text);
    b.replace('\'', '"');
    return b;
}

// These tests need no server: each hands JSON text straight to a reader and compares the record
// that comes out.
class TestMonitorRecords : public QObject
{
    Q_OBJECT

private slots:
    // The rows go through the choices by type: 1 builds on videoUrl alone, 2 prefers videoUrl, 3
    // and 4 print the tkLiveUrl object, and the other types take streamUrl.
    void addressRule_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("url");
        QTest::newRow("type 1 prefixes velko://")
            << QByteArray(J("{'rtmpType':1,'videoUrl':'abc','streamUrl':'s'}")) << "velko://abc";
        // The expected value is the four-letter text "null", not an empty string; type 1 does not
        // fall back to streamUrl.
        QTest::newRow("type 1 without videoUrl is null, streamUrl ignored")
            << QByteArray(J("{'rtmpType':1,'streamUrl':'s'}")) << "null";
        QTest::newRow("type 1 with empty videoUrl is null")
            << QByteArray(J("{'rtmpType':1,'videoUrl':''}")) << "null";
        QTest::newRow("type 2 uses videoUrl unchanged")
            << QByteArray(J("{'rtmpType':2,'videoUrl':'qbmp://127.0.0.1:1/a','streamUrl':'s'}"))
            << "qbmp://127.0.0.1:1/a";
        QTest::newRow("type 2 without videoUrl falls back to streamUrl")
            << QByteArray(J("{'rtmpType':2,'streamUrl':'rtmp://x/y'}")) << "rtmp://x/y";
        // The expected text pins cJSON's formatted layout, with a line break after the brace and a
        // tab on both sides of the name. An unformatted print, {"a":1}, would fail.
        QTest::newRow("type 3 prints tkLiveUrl formatted")
            << QByteArray(J("{'rtmpType':3,'tkLiveUrl':{'a':1},'streamUrl':'s'}"))
            << "{\n\t\"a\":\t1\n}";
        QTest::newRow("type 4 prints tkLiveUrl too")
            << QByteArray(J("{'rtmpType':4,'tkLiveUrl':{'b':'x'}}")) << "{\n\t\"b\":\t\"x\"\n}";
        QTest::newRow("type 3 without tkLiveUrl takes streamUrl")
            << QByteArray(J("{'rtmpType':3,'streamUrl':'s3'}")) << "s3";
        // The entry has a videoUrl as well, which must be passed over for this type.
        QTest::newRow("type 7 takes streamUrl")
            << QByteArray(J("{'rtmpType':7,'videoUrl':'v','streamUrl':'s7'}")) << "s7";
        QTest::newRow("no rtmpType takes streamUrl")
            << QByteArray(J("{'videoUrl':'v','streamUrl':'s0'}")) << "s0";
        QTest::newRow("nothing at all is empty") << QByteArray(J("{'rtmpType':9}")) << "";
    }
    void addressRule()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, url);
        cJSON *json = cJSON_Parse(entry.constData());
        // A slip in a row's JSON stops here and is not mistaken for a wrong address.
        QVERIFY(json);
        const KVideoItem item = readVideoItem(json);
        // The tree is deleted before the item is looked at, so the item must hold its own copy of
        // the address.
        cJSON_Delete(json);
        QCOMPARE(item.url, url);
    }

    // Numbers are cut, not rounded, and a wrong type falls back differently for each member:
    // areaId given as text reads 0, kindergartenId as text reads -1. The rows without evrId expect
    // -1 for it.
    void entryMembers_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("kindergartenId");
        QTest::addColumn<int>("areaId");
        QTest::addColumn<int>("evrId");
        QTest::newRow("areaId 12.9 truncates to 12")
            << QByteArray(J("{'kindergartenId':7,'areaId':12.9,'evrId':3}")) << 7 << 12 << 3;
        QTest::newRow("areaId as text reads 0")
            << QByteArray(J("{'kindergartenId':7,'areaId':'12'}")) << 7 << 0 << -1;
        QTest::newRow("kindergartenId as text reads -1")
            << QByteArray(J("{'kindergartenId':'7','areaId':1}")) << -1 << 1 << -1;
    }
    void entryMembers()
    {
        QFETCH(QByteArray, entry);
        cJSON *json = cJSON_Parse(entry.constData());
        const KVideoItem item = readVideoItem(json);
        cJSON_Delete(json);
        QTEST(item.kindergartenId, "kindergartenId");
        QTEST(item.areaId, "areaId");
        QTEST(item.evrId, "evrId");
    }

    // The null element is skipped without spoiling the reply, so three elements give two names.
    // The other rows are refused as a whole.
    void cities_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("array with a null element")
            << QByteArray(J("{'status':0,'result':[{'code':'3301','name':'A','level':2},null,"
                          "{'code':'3302','name':'B'}]}"))
            << true << QStringList{"A", "B"};
        QTest::newRow("result is an object")
            << QByteArray(J("{'status':0,'result':{'code':'1'}}")) << false << QStringList();
        // The result is a proper empty array here, so the status alone must cause the refusal.
        QTest::newRow("negative status")
            << QByteArray(J("{'status':-1,'result':[]}")) << false << QStringList();
        QTest::newRow("not JSON") << QByteArray("<html>") << false << QStringList();
    }
    // The list of names is compared for refused replies too: they must return false and also leave
    // the list empty.
    void cities()
    {
        QFETCH(QByteArray, reply);
        QList<_K_City> cities;
        QTEST(parseCities(reply, cities), "ok");
        QStringList names;
        for (const _K_City &c : cities)
            names << c.name;
        QTEST(names, "names");
    }

    // Of the three elements the null is dropped, which leaves two records; the one with a text id
    // is kept. bindStatus does not occur in the data and reads -1.
    void gartenList()
    {
        bool ok = false;
        const auto list = KGartenRecord::readList(
            J("{'status':0,'result':[{'kindergartenId':1000000,'kindergartenName':'Big',"
            "'type':2,'county':'330102'},null,{'kindergartenId':'5','kindergartenName':'T'}]}"),
            &ok);
        QVERIFY(ok);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].kindergartenId, 1000000.0);
        QCOMPARE(list[0].type, 2);
        QCOMPARE(list[0].county, QStringLiteral("330102"));
        QCOMPARE(list[0].bindStatus, -1);
        // A text id reads 0.0 in a kindergarten record.
        QCOMPARE(list[1].kindergartenId, 0.0);

        // `ok` is still true from the first call, so finding it false afterwards shows that this
        // call wrote it.
        QVERIFY(KGartenRecord::readList(J("{'status':-3,'message':'m'}"), &ok).isEmpty());
        QVERIFY(!ok);
    }

    // Ids travel as doubles, and their text must have neither an exponent nor a fraction.
    // 4294967296 is 2 to the power of 32, which a detour through a 32-bit integer would ruin.
    // Infinity has no id text and gives an empty string.
    void gartenIdText_data()
    {
        QTest::addColumn<double>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << 12.0 << "12";
        QTest::newRow("one million is not 1e+06") << 1000000.0 << "1000000";
        QTest::newRow("large id") << 4294967296.0 << "4294967296";
        QTest::newRow("not finite") << qInf() << "";
    }
    void gartenIdText()
    {
        QFETCH(double, id);
        QTEST(KGartenRecord::idText(id), "text");
    }
};

// No widget is made here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestMonitorRecords)
#include "tst_monitorrecords.moc"
