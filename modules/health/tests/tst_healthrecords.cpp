// The health replies' readers: which replies count, keys of any case, the
// defaults of missing or wrongly typed members, and the temperature text.
#include "khealthrecords.h"

#include <QtTest>

using namespace KMODHEALTH;

// Feeds literal JSON replies to ReadHealthPage and checks its return value, the page numbers and
// the records it fills in. Each data-driven slot gets its rows from the "_data" slot of the same
// name, so column names and types there must match the QFETCH lines. Page and list are built
// afresh for every row, so a rejected reply can be seen to leave them at their defaults.
class TestHealthRecords : public QObject
{
    Q_OBJECT

private slots:
    void pageReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pageNum");
        QTest::newRow("good") << QByteArray(R"({"status":0,"result":{"total":9,"pageNum":2,"pages":3,"list":[{},{}]}})")
                              << true << 2 << 2;
        // Only null is skipped: of null, 7 and an object, two rows remain, because the bare 7
        // still makes a record.
        QTest::newRow("nulls skipped, other kinds read")
            << QByteArray(R"({"status":0,"result":{"pageNum":1,"list":[null,7,{"babyName":"甲"}]}})") << true << 2 << 1;
        // Success does not need a list. The -1 is the page number a KHealthPage keeps when the
        // reply carries none.
        QTest::newRow("no list") << QByteArray(R"({"status":0,"result":{"total":1}})") << true << 0 << -1;
        QTest::newRow("list not an array") << QByteArray(R"({"status":0,"result":{"list":{"a":1}}})") << true << 0 << -1;
        // A missing status is not taken as 0: the reply fails and its one list element is not
        // read.
        QTest::newRow("missing status") << QByteArray(R"({"result":{"list":[{}]}})") << false << 0 << -1;
        QTest::newRow("refused") << QByteArray(R"({"status":-1,"result":{"list":[{}]},"message":"m"})") << false << 0 << -1;
        QTest::newRow("result array") << QByteArray(R"({"status":0,"result":[{}]})") << false << 0 << -1;
        QTest::newRow("not JSON") << QByteArray("<html>") << false << 0 << -1;
        QTest::newRow("empty") << QByteArray() << false << 0 << -1;
    }
    void pageReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(int, rows);
        QFETCH(int, pageNum);
        KHealthPage page;
        QList<KHealthArchiveRecord> list;
        QCOMPARE(ReadHealthPage(reply, &page, &list), ok);
        QCOMPARE(list.size(), rows);
        QCOMPARE(page.pageNum, pageNum);
    }

    void archiveKeysOfAnyCase()
    {
        KHealthPage page;
        QList<KHealthArchiveRecord> list;
        QVERIFY(ReadHealthPage(QByteArray(R"({"status":0,"result":{"list":[
            {"kindergartenname":"阳光","CLASSNAME":"小一班","BabyName":"赵","ALLERGIES":"牛奶","Illness":"无"},
            {"KindergartenName":5,"babyName":null}]}})"),
                               &page, &list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].KindergartenName, QStringLiteral("阳光"));
        QCOMPARE(list[0].className, QStringLiteral("小一班"));
        QCOMPARE(list[0].babyName, QStringLiteral("赵"));
        QCOMPARE(list[0].allergies, QStringLiteral("牛奶"));
        QCOMPARE(list[0].illness, QStringLiteral("无"));
        // The number 5 is not turned into "5"; like the null, it reads as an empty string, and the
        // record itself still counts.
        QVERIFY(list[1].KindergartenName.isEmpty());
        QVERIFY(list[1].babyName.isEmpty());
    }

    void temperatureText_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("36.5") << QByteArray(R"({"temp":36.5})") << "36.5";
        QTest::newRow("whole") << QByteArray(R"({"temp":37})") << "37.0";
        QTest::newRow("long fraction, one decimal") << QByteArray(R"({"temp":36.123456})") << "36.1";
        // Missing must stay distinct from a reading, so the text is empty and not "0.0".
        QTest::newRow("missing shows nothing") << QByteArray(R"({})") << "";
        QTest::newRow("null shows nothing") << QByteArray(R"({"temp":null})") << "";
        QTest::newRow("number as text") << QByteArray(R"({"temp":"36.6"})") << "36.6";
        // Text that parses as a number is formatted like one, so "36.123456" becomes "36.1"; other
        // text passes through unchanged.
        QTest::newRow("long text, one decimal") << QByteArray(R"({"temp":"36.123456"})") << "36.1";
        QTest::newRow("words as sent") << QByteArray(R"({"temp":"未测"})") << "未测";
        QTest::newRow("key case") << QByteArray(R"({"TEMP":35.9})") << "35.9";
    }
    void temperatureText()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, text);
        KHealthPage page;
        QList<KHealthCheckRecord> list;
        QVERIFY(ReadHealthPage("{\"status\":0,\"result\":{\"list\":[" + record + "]}}", &page, &list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].tempText(), text);
        // No row sends a level or a babyUuid, so these two checks pin the defaults.
        QCOMPARE(list[0].healthLevel, -1);
        QVERIFY(list[0].babyUuid.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHealthRecords)
#include "tst_healthrecords.moc"
