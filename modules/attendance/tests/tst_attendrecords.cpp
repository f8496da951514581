// The readers and the texts made of them: the teachers' rule text, the first
// and last punch (times compare as times when they share a shape), the
// device flag, and the children's monthly rows.
#include "kattendancerecords.h"

#include <cJSON.h>

#include <QElapsedTimer>
#include <QtTest>

using namespace MODATTENDANCE;

namespace {

// The record is returned after its cJSON tree is freed, so fromJson() must have copied every text
// it keeps; a pointer into the tree would dangle here.
KTeacherDayRecord teacher(const QByteArray &json)
{
    cJSON *root = cJSON_Parse(json.constData());
    const KTeacherDayRecord r = KTeacherDayRecord::fromJson(root);
    cJSON_Delete(root);
    return r;
}

// Wraps a result in a reply of status 0. The text is pasted in as it is, so it must be valid JSON
// by itself.
QByteArray monthReply(const QByteArray &result)
{
    return R"({"status":0,"result":)" + result + "}";
}

} // namespace

// Qt Test runs each slot once per row of its "_data" partner, and a row's values must follow the
// order of the addColumn() calls. The expected texts are written out by hand rather than computed,
// so a changed rule shows up as a failing row.
class TestAttendRecords : public QObject
{
    Q_OBJECT

private slots:
    void ruleText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        // A noon time that is present splits the day into two ranges. The 12:00 itself is never
        // shown.
        QTest::newRow("noon break")
            << QByteArray(R"({"attendTeacherOption":{"checkStartTime":"08:00","checkEndTimeAm":"11:30",)"
                          R"("checkCenterTimeNoon":"12:00","checkStartTimePm":"14:00","checkEndTime":"17:30"}})")
            << "08:00~11:30 14:00~17:30";
        // Differs from the row above only in the empty noon time: the day collapses to its outer
        // times, although 11:30 and 14:00 are still sent.
        QTest::newRow("no noon time")
            << QByteArray(R"({"attendTeacherOption":{"checkStartTime":"08:00","checkEndTimeAm":"11:30",)"
                          R"("checkCenterTimeNoon":"","checkStartTimePm":"14:00","checkEndTime":"17:30"}})")
            << "08:00~17:30";
        // With both outer times empty only the joining "~" is left.
        QTest::newRow("no rule") << QByteArray(R"({"name":"x"})") << "~";
        QTest::newRow("rule not an object") << QByteArray(R"({"attendTeacherOption":"08:00"})") << "~";
    }
    void ruleText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QCOMPARE(teacher(json).ruleText(), text);
    }

    void punches_data()
    {
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // As plain text "10:15" sorts before "9:05", because '1' is less than '9'. This row fails
        // if the times are compared as strings.
        QTest::newRow("unpadded hours compare as times") << QStringList{"9:05", "10:15"} << "9:05" << "10:15";
        QTest::newRow("unpadded, later first") << QStringList{"10:15", "9:05"} << "9:05" << "10:15";
        // An empty text would sort before every time and become the first punch if it were not
        // skipped.
        QTest::newRow("padded with seconds, empty ignored")
            << QStringList{"17:40:00", "", "07:55:00", "12:01:00"} << "07:55:00" << "17:40:00";
        // Two punches share 9:05, so only the seconds, 10 against 30, decide which is first.
        QTest::newRow("unpadded seconds") << QStringList{"9:05:30", "10:15:00", "9:05:10"} << "9:05:10"
                                          << "10:15:00";
        QTest::newRow("dated") << QStringList{"2026-12-17 9:05", "2026-12-17 10:15"} << "2026-12-17 9:05"
                               << "2026-12-17 10:15";
        // The date counts before the hour: comparing the time of day alone would make 7:00:00 the
        // first punch.
        QTest::newRow("dated across days") << QStringList{"2026-12-18 7:00:00", "2026-12-17 18:00:00"}
                                           << "2026-12-17 18:00:00" << "2026-12-18 7:00:00";
        // One text has seconds and the other has none, so there is no common shape and the text
        // order applies: "10:15:00" comes first because '1' is less than '9'.
        QTest::newRow("mixed shapes compare as text") << QStringList{"9:05", "10:15:00"} << "10:15:00" << "9:05";
        QTest::newRow("unknown shape compares as text") << QStringList{"9点05", "10点15"} << "10点15" << "9点05";
        QTest::newRow("one punch") << QStringList{"8:00"} << "8:00" << "8:00";
        // Without a usable time both outputs must still be written, as empty texts.
        QTest::newRow("none") << QStringList{} << "" << "";
        QTest::newRow("only empty texts") << QStringList{"", ""} << "" << "";
    }
    void punches()
    {
        QFETCH(QStringList, times);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // Both outputs start with a wrong value, so the rows that expect empty texts fail if
        // PunchRange() returns without writing.
        QString f = "stale";
        QString l = "stale";
        KTeacherDayRecord::PunchRange(times, &f, &l);
        QCOMPARE(f, first);
        QCOMPARE(l, last);
    }

    // Only object elements with a non-empty time are punches.
    void punchesRead()
    {
        // The bare "10:00" is skipped because it is not an object, and the 7 because it is not a
        // text. The two punches left keep the order of the reply.
        const KTeacherDayRecord r = teacher(
            R"({"attendRecordTeacherList":[{"recordTime":"9:05"},{"recordTime":""},"10:00",{"recordTime":7},{"recordTime":"10:15"}]})");
        QCOMPARE(r.recordTimes, (QStringList{"9:05", "10:15"}));
        // An object in place of the list reads as no punches.
        QVERIFY(teacher(R"({"attendRecordTeacherList":{}})").recordTimes.isEmpty());
    }

    void deviceFlag_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        // Only the number 0 means no device. A missing flag and the text "0" both read as having
        // one, as the rows below show.
        QTest::newRow("0") << QByteArray(R"({"hasDevice":0})") << "无";
        QTest::newRow("1") << QByteArray(R"({"hasDevice":1})") << "有";
        QTest::newRow("missing") << QByteArray("{}") << "有";
        QTest::newRow("text") << QByteArray(R"({"hasDevice":"0"})") << "有";
    }
    void deviceFlag()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        cJSON *root = cJSON_Parse(json.constData());
        QCOMPARE(KGartenDeviceRecord::fromJson(root).deviceText(), text);
        cJSON_Delete(root);
    }

    // One child's row of the monthly report.
    void monthRow_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<int>("shownDays");
        QTest::addColumn<QStringList>("head"); // name, attended, absent
        QTest::addColumn<QString>("day5");     // empty: no day 5 column
        const QByteArray child = R"({"babyName":"a","attendDays":20,"d5":1})";
        // Puts a month together around a fixed "hdays" of 8. lastDay and extra are pasted in front
        // of further members, so each must be empty or end with its own comma. An empty c stands
        // for the default child.
        auto result = [&](const QByteArray &lastDay, const QByteArray &extra = "", const QByteArray &c = QByteArray()) {
            return "{" + lastDay + R"("hdays":8,)" + extra + R"("pageInfo":{"list":[)" + (c.isEmpty() ? child : c)
                   + "]}}";
        };
        // Absent is the month's days less the holidays less the days attended: 30 - 8 - 20 = 2.
        QTest::newRow("30 days") << result(R"("lastDay":"30",)") << 30 << QStringList{"a", "20", "2"} << "正";
        QTest::newRow("28 days") << result(R"("lastDay":"28",)") << 28 << QStringList{"a", "20", "0"} << "正";
        // Without a month length there are no day columns, and the absent cell stays empty instead
        // of turning negative.
        QTest::newRow("lastDay missing") << result("") << 0 << QStringList{"a", "20", ""} << "";
        QTest::newRow("lastDay a number") << result(R"("lastDay":30,)") << 30 << QStringList{"a", "20", "2"} << "正";
        // Only the columns stop at 31. The absent figure still uses the length as sent: 40 - 8 -
        // 20 = 12.
        QTest::newRow("40 days") << result(R"("lastDay":"40",)") << 31 << QStringList{"a", "20", "12"} << "正";
        // 2147483647 - 8 - 0 = 2147483639, so the full length goes into the sum while 31 columns
        // are shown.
        QTest::newRow("largest int, counts in 64 bits")
            << result(R"("lastDay":"2147483647",)", "", R"({"babyName":"a","attendDays":0,"d5":1})") << 31
            << QStringList{"a", "0", "2147483639"} << "正";
        // A length that does not fit an int gives the same row as a missing one.
        QTest::newRow("beyond int reads 0") << result(R"("lastDay":"9223372036854775807",)") << 0
                                            << QStringList{"a", "20", ""} << "";
        // Day 5 is marked 1 but also listed as "05", and the holiday wins. The absent figure stays
        // 2, since it takes its holidays from "hdays" and not from this list.
        QTest::newRow("holiday beats 1") << result(R"("lastDay":"30",)", R"("holidayList":["05","06"],)") << 30
                                         << QStringList{"a", "20", "2"} << "休";
        QTest::newRow("holidays as numbers") << result(R"("lastDay":"30",)", R"("holidayList":[5,6],)") << 30
                                             << QStringList{"a", "20", "2"} << "休";
        // The day's mark changes only its own cell: absent stays 2 because it comes from the
        // totals.
        QTest::newRow("d5 0") << result(R"("lastDay":"30",)", "", R"({"babyName":"a","attendDays":20,"d5":0})") << 30
                              << QStringList{"a", "20", "2"} << "缺";
        QTest::newRow("d5 -1") << result(R"("lastDay":"30",)", "", R"({"babyName":"a","attendDays":20,"d5":-1})")
                               << 30 << QStringList{"a", "20", "2"} << "缺";
        QTest::newRow("d5 missing") << result(R"("lastDay":"30",)", "", R"({"babyName":"a","attendDays":20})") << 30
                                    << QStringList{"a", "20", "2"} << "缺";
        QTest::newRow("d5 x") << result(R"("lastDay":"30",)", "", R"({"babyName":"a","attendDays":20,"d5":"x"})") << 30
                              << QStringList{"a", "20", "2"} << "缺";
        // 2 shows like 1, while 0, -1, a missing mark and "x" all show as absent.
        QTest::newRow("d5 2") << result(R"("lastDay":"30",)", "", R"({"babyName":"a","attendDays":20,"d5":2})") << 30
                              << QStringList{"a", "20", "2"} << "正";
        // Without the attended days there is nothing to subtract, so the absent cell is empty too.
        QTest::newRow("attendDays missing") << result(R"("lastDay":"30",)", "", R"({"babyName":"a","d5":1})") << 30
                                            << QStringList{"a", "", ""} << "正";
        QTest::newRow("figures as strings")
            << result(R"("lastDay":"30",)", "", R"({"babyName":"a","attendDays":"20","d5":"1"})") << 30
            << QStringList{"a", "20", "2"} << "正";
        // This row and the next two write the month out by hand, because the helper above puts in
        // its own "hdays".
        QTest::newRow("hdays missing leaves absent empty")
            << ("{" + QByteArray(R"("lastDay":"30","pageInfo":{"list":[)") + child + "]}}") << 30
            << QStringList{"a", "20", ""} << "正";
        QTest::newRow("hdays not a number leaves absent empty")
            << ("{" + QByteArray(R"("lastDay":"30","hdays":"x","pageInfo":{"list":[)") + child + "]}}") << 30
            << QStringList{"a", "20", ""} << "正";
        // A sent 0 is a real count, unlike a missing one: 30 - 0 - 20 = 10.
        QTest::newRow("hdays 0 counts none")
            << ("{" + QByteArray(R"("lastDay":"30","hdays":0,"pageInfo":{"list":[)") + child + "]}}") << 30
            << QStringList{"a", "20", "10"} << "正";
    }
    void monthRow()
    {
        QFETCH(QByteArray, result);
        QFETCH(int, shownDays);
        QFETCH(QStringList, head);
        QFETCH(QString, day5);
        KBabyMonthReply reply;
        KAttendPage page;
        QVERIFY(ReadBabyMonth(monthReply(result), &reply, &page));
        QCOMPARE(reply.shownDays(), shownDays);
        QCOMPARE(reply.children.size(), 1);
        const QStringList texts = reply.rowTexts(reply.children.first());
        // Three leading cells, then one for each day shown.
        QCOMPARE(texts.size(), 3 + shownDays);
        QCOMPARE(texts.mid(0, 3), head);
        // Day n sits at index 2 + n, so day 5 is at 7. value() gives an empty text past the end,
        // which is what the rows without day columns expect.
        QCOMPARE(texts.value(2 + 5), day5);
    }

    // A teacher's month: counts sent as numbers or strings show alike, a
    // missing one shows an empty cell.
    void teacherMonthRow()
    {
        QList<KTeacherMonthRecord> rows;
        KAttendPage page;
        QVERIFY(ReadAttendPage(monthReply(R"({"list":[{"teacherName":"王老师","className":"大一班",
            "needDayNum":22,"realDayNum":"21","normalDayNum":20,"leaveDayNum":1,"lostNum":0,"lateNum":1,"earlyNum":0}]})"),
                               nullptr, &page, &rows));
        QCOMPARE(rows.size(), 1);
        // The reply has no figure between normalDayNum and leaveDayNum, so the sixth cell is
        // empty. The zeros that were sent stay "0", and the "21" sent as a string looks like the
        // numbers.
        QCOMPARE(rows[0].rowTexts(), (QStringList{"王老师", "大一班", "22", "21", "20", "", "1", "0", "1", "0"}));
    }

    // A month of two thousand million days reads and fills only 31.
    void hugeMonthIsBounded()
    {
        // Started before the reply is built, so the limit below covers reading the month as well
        // as making the rows.
        QElapsedTimer timer;
        timer.start();
        KBabyMonthReply reply;
        KAttendPage page;
        QByteArray list = "[";
        for (int i = 0; i < 50; ++i)
            list += QByteArray(i ? "," : "") + R"({"babyName":"a","attendDays":1})";
        list += "]";
        QVERIFY(ReadBabyMonth(monthReply(R"({"lastDay":"2000000000","hdays":0,"pageInfo":{"list":)" + list + "}}"),
                              &reply, &page));
        // 3 leading cells and 31 days make 34 for each child.
        for (const KBabyMonthRecord &child : reply.children)
            QCOMPARE(reply.rowTexts(child).size(), 34);
        // The length is kept as sent; the limit applies to the columns, not to the stored number.
        QCOMPARE(reply.dayCount(), qint64(2000000000));
        QVERIFY2(timer.elapsed() < 5000, "the day loop is bounded");
    }

    void failedMonthIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("<html>");
        // The refused reply carries a "lastDay" of its own, which must not reach the caller.
        QTest::newRow("refused") << QByteArray(R"({"status":-1,"result":{"lastDay":"30"}})");
        QTest::newRow("result no object") << QByteArray(R"({"status":0,"result":[]})");
        QTest::newRow("root array") << QByteArray(R"([{"status":0}])");
    }
    void failedMonthIsEmpty()
    {
        QFETCH(QByteArray, bytes);
        KBabyMonthReply reply;
        // Filled beforehand to show that a failed read clears the reply. Otherwise the previous
        // month's columns would stay beside an empty list of children.
        reply.lastDay = "30";
        KAttendPage page;
        QVERIFY(!ReadBabyMonth(bytes, &reply, &page));
        QVERIFY(reply.lastDay.isEmpty());
        QCOMPARE(reply.shownDays(), 0);
        QVERIFY(reply.children.isEmpty());
    }
};

// No GUI application is created, so the code under test must not need widgets or fonts.
QTEST_GUILESS_MAIN(TestAttendRecords)
#include "tst_attendrecords.moc"
