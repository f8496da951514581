#ifndef KMODATTENDANCE_KATTENDANCERECORDS_H
#define KMODATTENDANCE_KATTENDANCERECORDS_H

// The rows the attendance module reads from server replies, and the pieces
// of their display that do not depend on a widget. Missing or wrongly typed
// keys read -1 (numbers) or empty (texts).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct cJSON;

namespace MODATTENDANCE {

// One kindergarten of the children's list ("attend/findBabyAttend").
struct KGartenBabyAttendRecord
{
    int total = -1;
    int attendNum = -1;
    QString rate;
    int kindergartenId = -1;
    QString kindergartenName;

    static KGartenBabyAttendRecord fromJson(const cJSON *item);
};

// One kindergarten of the teachers' list ("attend/listTeacherAttend").
struct KGartenTeacherAttendRecord
{
    int teacherTotal = -1;
    int teacherAttendTotal = -1;
    QString rate;
    int kindergartenId = -1;
    QString kindergartenName;

    static KGartenTeacherAttendRecord fromJson(const cJSON *item);
};

// One child's day ("attend/findBabyAttendByDay").
struct KBabyDayRecord
{
    QString babyName;
    QString firstTime;
    QString endTime;
    QString middleInfo;
    QString stauts; // the server spells the key so
    QString babyUuid;

    static KBabyDayRecord fromJson(const cJSON *item);
};

// One teacher's day ("attend/findTeacherAttendByDay").
struct KTeacherDayRecord
{
    QString name;
    QString checkStartTime;
    QString checkEndTimeAm;
    QString checkCenterTimeNoon;
    QString checkStartTimePm;
    QString checkEndTime;
    QStringList recordTimes; // empty texts left out
    QString remark;

    static KTeacherDayRecord fromJson(const cJSON *item);

    // The required hours: "A~B", or "A~B C~D" for a day with a noon break.
    QString ruleText() const;
    // The earliest and the latest punch (both empty without punches).
    void punchRange(QString *first, QString *last) const { PunchRange(recordTimes, first, last); }

    // Two punches of one shape (H:mm, H:mm:ss, or either after a
    // "yyyy-MM-dd " date) compare as times, so "9:05" comes before "10:15";
    // punches of different or unknown shapes compare as text.
    static int comparePunches(const QString &a, const QString &b);
    static void PunchRange(const QStringList &times, QString *first, QString *last);
};

// One kindergarten of the device list ("attend/listKindergarten").
struct KGartenDeviceRecord
{
    int hasDevice = -1;
    int kindergartenId = -1;
    QString kindergartenName;

    static KGartenDeviceRecord fromJson(const cJSON *item);
    // "无" only for a flag of 0: a kindergarten without the flag has devices.
    QString deviceText() const;
};

// One device of a kindergarten ("attend/listKindergartenDevice").
struct KDeviceRecord
{
    QString deviceNo;
    QString deviceName;
    QString deviceType;

    static KDeviceRecord fromJson(const cJSON *item);
};

// One child of the monthly report.
struct KBabyMonthRecord
{
    QString babyName;
    int attendDays = -1;
    QString key;
    QMap<int, int> dayValues; // day -> value, only values of 0 or more
};

// What the children's monthly page keeps of one reply; empty when the
// reply failed.
struct KBabyMonthReply
{
    QString lastDay;
    int hdays = -1;
    QStringList holidays; // days in decimal without leading zeros
    QList<KBabyMonthRecord> children;

    // The most day columns a month has.
    static constexpr int kMaxDays = 31;

    // "lastDay" as a number: 0 when empty or not a decimal int. Held in 64
    // bits, so the counts derived from it cannot overflow.
    qint64 dayCount() const;
    // The days that have a column: 1 to min(dayCount, 31).
    int shownDays() const;
    // The texts of one child's row: name, days attended, days absent
    // (dayCount - attendDays - hdays), then "休", "正" or "缺" per shown day.
    QStringList rowTexts(const KBabyMonthRecord &child) const;

    // Reads the children's day values of an object of the reply's list.
    KBabyMonthRecord readChild(const cJSON *item) const;
};

// One teacher of the monthly report ("attend/findTeacherAttendMonth").
struct KTeacherMonthRecord
{
    QString uuid;
    QString className;
    QString teacherName;
    int kindergartenId = -1;
    int needDayNum = -1;
    int realDayNum = -1;
    int normalDayNum = -1;
    int activeDayNum = -1;
    int leaveDayNum = -1;
    int neglectDayNum = -1;
    int lostNum = -1;
    int lateNum = -1;
    int earlyNum = -1;
    QString statusMap;
    QString stringListMap;
    QString attendTeacherInfos;

    static KTeacherMonthRecord fromJson(const cJSON *item);
    QStringList rowTexts() const;
};

// The figures of a paged reply.
struct KAttendPage
{
    int total = -1;
    int pageNum = -1;
    int pages = -1;
};

// A paged reply: true when it is a JSON object with "status" 0 whose
// "result" (and, with inner, "result".inner) is an object; then its figures
// are read and the object elements of "list" become rows in reply order.
// A negative status is logged ("message" critical, "debugMessage" debug).
template <class Row>
bool ReadAttendPage(const QByteArray &reply, const char *inner, KAttendPage *page, QList<Row> *rows);

// The children's monthly reply: true on success (then reply and page are
// filled); a negative status is logged.
bool ReadBabyMonth(const QByteArray &bytes, KBabyMonthReply *reply, KAttendPage *page);

} // namespace MODATTENDANCE

#endif
