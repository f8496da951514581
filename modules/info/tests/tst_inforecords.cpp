// The module's reply readers: the success test, missing keys, the sex text,
// a teacher's classes, a child's parents text and the types entries.
#include "kinforecords.h"

#include <QtTest>

using namespace KMODINFO;

// Nearly all cases pass raw reply bytes to ReadInfoPage or ReadInfoArray and check the records
// that come out; the type of the list handed in decides what kind of row is read. Qt Test runs
// each "_data" slot first, then the slot of the same name once per row.
class TestInfoRecords : public QObject
{
    Q_OBJECT

private slots:
    void sexText_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("text");
        QTest::newRow("M") << "M" << "男";
        QTest::newRow("F") << "F" << "女";
        QTest::newRow("empty shows nothing") << "" << "";
        // A null QString and an empty one compare equal, so this row and the one above expect the
        // same result.
        QTest::newRow("missing shows nothing") << QString() << "";
        // The test for "M" is case-sensitive: a lower-case m gets the same text as "F", not an
        // empty one.
        QTest::newRow("lower-case m") << "m" << "女";
    }
    void sexText()
    {
        QFETCH(QString, sex);
        QFETCH(QString, text);
        QCOMPARE(SexText(sex), text);
    }

    void pageSuccessTest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("rows");
        // Only objects become rows: of the five elements, 1, "x" and null are dropped and the two
        // empty objects stay, which gives 2.
        QTest::newRow("good") << QByteArray(R"({"status":0,"result":{"total":3,"pageNum":2,"pages":4,"list":[{},1,"x",null,{}]}})")
                              << true << 2;
        // A list that is missing or is not an array still counts as success, just with no rows.
        // Only a bad status or a result that is no object makes the read fail.
        QTest::newRow("list missing") << QByteArray(R"({"status":0,"result":{"total":3}})") << true << 0;
        QTest::newRow("list no array") << QByteArray(R"({"status":0,"result":{"list":{}}})") << true << 0;
        QTest::newRow("result no object") << QByteArray(R"({"status":0,"result":[]})") << false << 0;
        // A missing status must not pass for 0, or a malformed reply would read as an empty
        // success.
        QTest::newRow("status missing") << QByteArray(R"({"result":{"list":[{}]}})") << false << 0;
        QTest::newRow("refused") << QByteArray(R"({"status":-1,"result":{"list":[{}]}})") << false << 0;
        QTest::newRow("root array") << QByteArray(R"([{"status":0}])") << false << 0;
        QTest::newRow("not json") << QByteArray("<html>") << false << 0;
    }
    void pageSuccessTest()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(int, rows);
        KInfoPage page;
        QList<KInfoLeaderRow> list;
        QCOMPARE(ReadInfoPage(reply, &page, &list), ok);
        // The list starts empty, so 0 rows on a failed read also shows that nothing was added
        // before the failure was found.
        QCOMPARE(list.size(), rows);
    }

    void typesPageCountIsSize()
    {
        KInfoPage page;
        QList<KGartenTypeRecord> types;
        // This reply has "size" where other pages have "total". The "total" inside a list element
        // belongs to that type and must not end up in page.total.
        QVERIFY(ReadInfoPage(QByteArray(R"({"status":0,"result":{"size":12,"pageNum":2,"pages":2,"list":[
            {"id":11,"educationId":1,"total":0,"title":"a","Kindergartens":"x,y"},{}]}})"),
                             &page, &types));
        QCOMPARE(page.total, 12);
        QCOMPARE(page.pageNum, 2);
        QCOMPARE(types[0].Kindergartens, QStringLiteral("x,y"));
        // An empty object still yields a record. Its numbers become -1, which keeps a missing
        // number apart from a real 0, such as the total of the first entry.
        QCOMPARE(types[1].id, -1);
        QCOMPARE(types[1].total, -1);
        QVERIFY(types[1].title.isEmpty());
    }

    void missingKeysReadDefaults()
    {
        KInfoPage page;
        QList<KInfoKidGartenRow> rows;
        // The first row has a number among its strings, and only that element is dropped:
        // ["a",3,"b"] gives a and b. The second row has a bare string, which is not taken as a
        // list of one but gives an empty list.
        QVERIFY(ReadInfoPage(QByteArray(R"({"status":0,"result":{"list":[{"types":["a",3,"b"]},{"types":"a"}]}})"),
                             &page, &rows));
        QCOMPARE(rows[0].types, (QStringList{"a", "b"}));
        QCOMPARE(rows[0].teachers, -1);
        QCOMPARE(rows[0].kindergartenId, -1);
        QVERIFY(rows[0].kindergartenName.isEmpty());
        QCOMPARE(rows[1].types, QStringList());
    }

    void teacherClasses_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QStringList>("classes");
        QTest::newRow("two") << QByteArray(R"({"className":["大一班","中一班"]})") << QStringList{"大一班", "中一班"};
        QTest::newRow("empty array") << QByteArray(R"({"className":[]})") << QStringList();
        QTest::newRow("missing") << QByteArray("{}") << QStringList();
        QTest::newRow("not an array") << QByteArray(R"({"className":"大一班"})") << QStringList();
    }
    void teacherClasses()
    {
        QFETCH(QByteArray, element);
        QFETCH(QStringList, classes);
        KInfoPage page;
        QList<KInfoTeacherRow> rows;
        // The element is spliced in as the only list entry, so rows[0] is the record built from
        // it.
        QVERIFY(ReadInfoPage(R"({"status":0,"result":{"list":[)" + element + "]}}", &page, &rows));
        QCOMPARE(rows[0].className, classes);
    }

    void parentsText_data()
    {
        QTest::addColumn<QByteArray>("parents");
        QTest::addColumn<QString>("text");
        // Relation and phone are joined with nothing between them, and the parents are separated
        // by a line break.
        QTest::newRow("two") << QByteArray(R"([{"babyParentRelation":"R1","phone":"P1"},{"babyParentRelation":"R2","phone":"P2"}])")
                             << "R1P1\nR2P2";
        QTest::newRow("three")
            << QByteArray(R"([{"babyParentRelation":"爸爸","phone":"13900001111"},{"babyParentRelation":"妈妈","phone":"13900002222"},{"babyParentRelation":"奶奶","phone":"13900003333"}])")
            << "爸爸13900001111\n妈妈13900002222\n奶奶13900003333";
        // Unlike the elements of a page's list, a parent that is no object is not skipped: it adds
        // an empty line, hence the trailing line break after R1P1.
        QTest::newRow("element no object") << QByteArray(R"([{"babyParentRelation":"R1","phone":"P1"},5])") << "R1P1\n";
        QTest::newRow("missing keys") << QByteArray(R"([{}])") << "";
        QTest::newRow("no array") << QByteArray(R"("x")") << "";
    }
    void parentsText()
    {
        QFETCH(QByteArray, parents);
        QFETCH(QString, text);
        KInfoPage page;
        QList<KInfoBabyRow> rows;
        // The parents value is inserted as raw JSON, so a row can also supply something that is no
        // array, such as "x".
        QVERIFY(ReadInfoPage(R"({"status":0,"result":{"list":[{"parentList":)" + parents + "}]}}", &page, &rows));
        QCOMPARE(rows[0].parents, text);
        QCOMPARE(rows[0].age, -1);
    }

    // The age the children's tab shows: a number or a decimal string alike;
    // -1 (an empty cell) when the reply lacks it.
    void babyAge_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("age");
        QTest::newRow("number") << QByteArray(R"({"age":5})") << 5;
        QTest::newRow("string") << QByteArray(R"({"age":"5"})") << 5;
        QTest::newRow("missing") << QByteArray("{}") << -1;
        // Text that does not parse as a number ends up like a missing key, not as 0, which would
        // show as a real age.
        QTest::newRow("no number") << QByteArray(R"({"age":"五岁"})") << -1;
    }
    void babyAge()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, age);
        KInfoPage page;
        QList<KInfoBabyRow> rows;
        QVERIFY(ReadInfoPage(R"({"status":0,"result":{"list":[)" + element + "]}}", &page, &rows));
        QCOMPARE(rows[0].age, age);
    }

    void typeEntries()
    {
        QList<KInfoTypeEntry> types;
        // Here the result is itself the array, without page fields. The string is dropped and the
        // empty object kept, so three elements give two entries.
        QVERIFY(ReadInfoArray(QByteArray(R"({"status":0,"result":[{"id":3,"title":"普惠","educationId":1},"x",{}]})"), &types));
        QCOMPARE(types.size(), 2);
        QCOMPARE(types[0].id, 3);
        QCOMPARE(types[0].title, QStringLiteral("普惠"));
        QCOMPARE(types[1].id, -1);
        // The reverse of the page reader: an object as the result is a failure here, even with
        // status 0.
        QVERIFY(!ReadInfoArray(QByteArray(R"({"status":0,"result":{}})"), &types));
    }
};

// Runs on a QCoreApplication without a display, so no case in this class may create a widget.
QTEST_GUILESS_MAIN(TestInfoRecords)
#include "tst_inforecords.moc"
