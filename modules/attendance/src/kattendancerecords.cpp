/*
 * Turns the server's JSON replies into plain row structs and makes the display texts that need no
 * widget. ReadAttendPage() and ReadBabyMonth() open the reply envelope, log a refusal, check the
 * shape, read the page figures and hand the object elements of the list to a row reader. The
 * children's monthly rows also depend on their reply: lastDay decides how many day keys are read
 * and how many day cells are made, while hdays and holidays come in only when the row is
 * displayed. Nothing is kept between calls.
 */
#include "kattendancerecords.h"

#include "kshared/kjsontext.h"
#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QTime>

namespace MODATTENDANCE {

namespace {

QString text(const cJSON *item, const char *name)
{
    return KSHARED::JsonString(item, name);
}

// For ids, page figures and flags; figures that may arrive as text go through count() instead.
int number(const cJSON *item, const char *name)
{
    return cJSON_GetIntItem(item, name);
}

// A figure the pages show or count with: the server sends it as a number or
// as a string.
int count(const cJSON *item, const char *name)
{
    return KSHARED::JsonInt(item, name);
}

// Both readers call this before their own checks, so a refused reply is logged even though they
// then return false. A failure with a positive status is not logged.
void logRefusal(const KSHARED::KReplyEnvelope &envelope)
{
    if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
}

KAttendPage pageOf(const cJSON *object)
{
    KAttendPage page;
    page.total = number(object, "total");
    page.pageNum = number(object, "pageNum");
    page.pages = number(object, "pages");
    return page;
}

// The shapes a punch may have; the first that reads the text whole wins.
enum PunchShape { NoShape, ShortTime, LongTime, ShortDateTime, LongDateTime };

// Tries the shapes in table order and fills value only on a match: "9:05:30" fails "H:mm" because
// of the seconds left over, then reads as LongTime. With NoShape the caller must not use value.
PunchShape shapeOf(const QString &punch, QDateTime *value)
{
    static const struct {
        PunchShape shape;
        const char *format;
        bool dated;
    } shapes[] = {{ShortTime, "H:mm", false},
                  {LongTime, "H:mm:ss", false},
                  {ShortDateTime, "yyyy-MM-dd H:mm", true},
                  {LongDateTime, "yyyy-MM-dd H:mm:ss", true}};
    for (const auto &s : shapes) {
        const QString format = QLatin1String(s.format);
        if (s.dated) {
            const QDateTime dt = QDateTime::fromString(punch, format);
            if (dt.isValid()) {
                *value = dt;
                return s.shape;
            }
        } else {
            const QTime t = QTime::fromString(punch, format);
            // A bare time gets a fixed day, so two of them differ only by their time.
            if (t.isValid()) {
                *value = QDateTime(QDate(2000, 1, 1), t);
                return s.shape;
            }
        }
    }
    return NoShape;
}

} // namespace

KGartenBabyAttendRecord KGartenBabyAttendRecord::fromJson(const cJSON *item)
{
    KGartenBabyAttendRecord r;
    r.total = count(item, "total");
    r.attendNum = count(item, "attendNum");
    r.rate = KSHARED::JsonText(item, "rate");
    r.kindergartenId = number(item, "kindergartenId");
    r.kindergartenName = text(item, "kindergartenName");
    return r;
}

KGartenTeacherAttendRecord KGartenTeacherAttendRecord::fromJson(const cJSON *item)
{
    KGartenTeacherAttendRecord r;
    r.teacherTotal = count(item, "teacherTotal");
    r.teacherAttendTotal = count(item, "teacherAttendTotal");
    r.rate = KSHARED::JsonText(item, "rate");
    r.kindergartenId = number(item, "kindergartenId");
    r.kindergartenName = text(item, "kindergartenName");
    return r;
}

KBabyDayRecord KBabyDayRecord::fromJson(const cJSON *item)
{
    KBabyDayRecord r;
    r.babyName = text(item, "babyName");
    r.firstTime = text(item, "firstTime");
    r.endTime = text(item, "endTime");
    r.middleInfo = text(item, "middleInfo");
    r.stauts = text(item, "stauts");
    r.babyUuid = text(item, "babyUuid");
    return r;
}

// Without an "attendTeacherOption" object the check times stay empty, and ruleText() then gives
// just "~". Punches keep the reply's order, which need not be by time.
KTeacherDayRecord KTeacherDayRecord::fromJson(const cJSON *item)
{
    KTeacherDayRecord r;
    r.name = text(item, "name");
    const cJSON *option = cJSON_GetObjectItem(item, "attendTeacherOption");
    if (cJSON_IsObject(option)) {
        r.checkStartTime = text(option, "checkStartTime");
        r.checkEndTimeAm = text(option, "checkEndTimeAm");
        r.checkCenterTimeNoon = text(option, "checkCenterTimeNoon");
        r.checkStartTimePm = text(option, "checkStartTimePm");
        r.checkEndTime = text(option, "checkEndTime");
    }
    const cJSON *records = cJSON_GetObjectItem(item, "attendRecordTeacherList");
    if (cJSON_IsArray(records)) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, records) {
            if (!cJSON_IsObject(element))
                continue;
            const QString time = text(element, "recordTime");
            if (!time.isEmpty())
                r.recordTimes << time;
        }
    }
    r.remark = text(item, "remark");
    return r;
}

// The noon time only selects the form and is not shown itself. With 08:00, 11:30, 13:30 and 17:00
// the text is "08:00~11:30 13:30~17:00"; with an empty noon time it is "08:00~17:00".
QString KTeacherDayRecord::ruleText() const
{
    const QString tilde = QStringLiteral("~");
    if (checkCenterTimeNoon.isEmpty())
        return checkStartTime + tilde + checkEndTime;
    return checkStartTime + tilde + checkEndTimeAm + QLatin1Char(' ') + checkStartTimePm + tilde
           + checkEndTime;
}

int KTeacherDayRecord::comparePunches(const QString &a, const QString &b)
{
    QDateTime va;
    QDateTime vb;
    const PunchShape sa = shapeOf(a, &va);
    // Shapes must match because a bare time carries a made-up day and would compare wrongly with a
    // dated punch.
    if (sa != NoShape && sa == shapeOf(b, &vb))
        return va < vb ? -1 : (vb < va ? 1 : 0);
    return QString::compare(a, b);
}

// One pass over unsorted punches. An empty first or last means "not set yet", which is why empty
// texts must be skipped. For "10:15", "9:05", "17:30" both start at "10:15", then first becomes
// "9:05" and last "17:30"; plain text order would have put "9:05" last. A single punch is both
// first and last.
void KTeacherDayRecord::PunchRange(const QStringList &times, QString *first, QString *last)
{
    first->clear();
    last->clear();
    for (const QString &time : times) {
        if (time.isEmpty())
            continue;
        if (first->isEmpty() || comparePunches(time, *first) < 0)
            *first = time;
        if (last->isEmpty() || comparePunches(time, *last) > 0)
            *last = time;
    }
}

KGartenDeviceRecord KGartenDeviceRecord::fromJson(const cJSON *item)
{
    KGartenDeviceRecord r;
    r.hasDevice = number(item, "hasDevice");
    r.kindergartenId = number(item, "kindergartenId");
    r.kindergartenName = text(item, "kindergartenName");
    return r;
}

QString KGartenDeviceRecord::deviceText() const
{
    return hasDevice == 0 ? QStringLiteral("无") : QStringLiteral("有");
}

KDeviceRecord KDeviceRecord::fromJson(const cJSON *item)
{
    KDeviceRecord r;
    r.deviceNo = text(item, "deviceNo");
    r.deviceName = text(item, "deviceName");
    r.deviceType = text(item, "deviceType");
    return r;
}

qint64 KBabyMonthReply::dayCount() const
{
    // Read as an int, so the counts made from it in 64 bits never overflow.
    bool ok = false;
    const int n = lastDay.toInt(&ok, 10);
    return ok ? n : 0;
}

// Bounds the loops in readChild() and rowTexts() whatever the server sends: "30" gives 30, "45"
// gives 31, "-3" or an unreadable text gives 0.
int KBabyMonthReply::shownDays() const
{
    return int(qBound<qint64>(0, dayCount(), kMaxDays));
}

// Needs lastDay to be set already, since shownDays() decides which of the keys "d1", "d2" and so
// on are read.
KBabyMonthRecord KBabyMonthReply::readChild(const cJSON *item) const
{
    KBabyMonthRecord child;
    child.babyName = text(item, "babyName");
    child.attendDays = count(item, "attendDays");
    child.key = text(item, "babyName");
    const int days = shownDays();
    for (int day = 1; day <= days; ++day) {
        const QByteArray name = "d" + QByteArray::number(day);
        const int value = count(item, name.constData());
        // A negative value counts as not given. The day then has no entry, which rowTexts() reads
        // as 0 and shows like a day not attended.
        if (value >= 0)
            child.dayValues.insert(day, value);
    }
    return child;
}

QStringList KBabyMonthReply::rowTexts(const KBabyMonthRecord &child) const
{
    // The absent days are counted only from a month length (not negative),
    // the days attended and the rest days the reply gave; without any of
    // them the cell stays empty rather than showing a made-up count.
    bool knownMonth = false;
    // dayCount() gives 0 both for "0" and for an unreadable text, so the parse is repeated here to
    // tell them apart.
    lastDay.toInt(&knownMonth, 10);
    QString absent;
    // With lastDay "30", 20 days attended and 8 rest days, the cell shows 2.
    if (knownMonth && dayCount() >= 0 && child.attendDays >= 0 && hdays >= 0)
        absent = QString::number(dayCount() - qint64(child.attendDays) - qint64(hdays));
    QStringList texts{child.babyName, KSHARED::CountText(child.attendDays), absent};
    const int days = shownDays();
    for (int day = 1; day <= days; ++day) {
        // The holiday test comes first, so a rest day shows "休" even when the child has a value
        // for it.
        if (holidays.contains(QString::number(day)))
            texts << QStringLiteral("休");
        else if (child.dayValues.value(day, 0) != 0)
            texts << QStringLiteral("正");
        else
            texts << QStringLiteral("缺");
    }
    return texts;
}

KTeacherMonthRecord KTeacherMonthRecord::fromJson(const cJSON *item)
{
    KTeacherMonthRecord r;
    r.uuid = text(item, "uuid");
    r.className = text(item, "className");
    r.teacherName = text(item, "teacherName");
    r.kindergartenId = number(item, "kindergartenId");
    r.needDayNum = count(item, "needDayNum");
    r.realDayNum = count(item, "realDayNum");
    r.normalDayNum = count(item, "normalDayNum");
    r.activeDayNum = count(item, "activeDayNum");
    r.leaveDayNum = count(item, "leaveDayNum");
    r.neglectDayNum = count(item, "neglectDayNum");
    r.lostNum = count(item, "lostNum");
    r.lateNum = count(item, "lateNum");
    r.earlyNum = count(item, "earlyNum");
    r.statusMap = text(item, "statusMap");
    r.stringListMap = text(item, "stringListMap");
    r.attendTeacherInfos = text(item, "attendTeacherInfos");
    return r;
}

// Ten texts: two names, then eight figures. Their order is not that of the fields, as
// neglectDayNum comes before leaveDayNum, and activeDayNum has no cell.
QStringList KTeacherMonthRecord::rowTexts() const
{
    QStringList texts{teacherName, className};
    for (int value : {needDayNum, realDayNum, normalDayNum, neglectDayNum, leaveDayNum, lostNum,
                      lateNum, earlyNum})
        texts << KSHARED::CountText(value);
    return texts;
}

// Rows are appended, not replaced, so a caller that reuses a list must clear it first. When the
// result is false, page and rows are untouched. A missing "list" still counts as success and adds
// no rows.
template <class Row>
bool ReadAttendPage(const QByteArray &reply, const char *inner, KAttendPage *page, QList<Row> *rows)
{
    const KSHARED::KReplyEnvelope envelope(reply);
    logRefusal(envelope);
    if (!cJSON_IsObject(envelope.root()) || !envelope.isSuccess())
        return false;
    const cJSON *object = envelope.result();
    // An absent inner key yields a null pointer, which the object test below turns into a failure.
    if (inner != nullptr && cJSON_IsObject(object))
        object = cJSON_GetObjectItem(object, inner);
    if (!cJSON_IsObject(object))
        return false;
    *page = pageOf(object);
    const cJSON *list = cJSON_GetObjectItem(object, "list");
    if (cJSON_IsArray(list)) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, list) {
            if (cJSON_IsObject(element))
                rows->append(Row::fromJson(element));
        }
    }
    return true;
}

// The template body is visible only in this source, so every row type used elsewhere needs its
// line here; without it the program does not link.
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KGartenBabyAttendRecord> *);
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KGartenTeacherAttendRecord> *);
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KBabyDayRecord> *);
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KTeacherDayRecord> *);
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KGartenDeviceRecord> *);
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KDeviceRecord> *);
template bool ReadAttendPage(const QByteArray &, const char *, KAttendPage *, QList<KTeacherMonthRecord> *);

// The reply is reset first so that nothing of an earlier month remains, while page changes only
// once "pageInfo" proves to be an object.
bool ReadBabyMonth(const QByteArray &bytes, KBabyMonthReply *reply, KAttendPage *page)
{
    *reply = KBabyMonthReply();
    const KSHARED::KReplyEnvelope envelope(bytes);
    logRefusal(envelope);
    const cJSON *result = envelope.result();
    if (!cJSON_IsObject(envelope.root()) || !envelope.isSuccess() || !cJSON_IsObject(result))
        return false;
    reply->lastDay = KSHARED::JsonText(result, "lastDay");
    reply->hdays = count(result, "hdays");
    const cJSON *holidays = cJSON_GetObjectItem(result, "holidayList");
    if (cJSON_IsArray(holidays)) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, holidays) {
            bool ok = false;
            int day = 0;
            if (cJSON_IsString(element))
                day = QString::fromUtf8(element->valuestring).toInt(&ok, 10);
            else if (cJSON_IsNumber(element))
                day = element->valueint;
            // Going through an int drops leading zeros, so "07" becomes "7" and matches the text
            // rowTexts() looks up. An unreadable entry becomes "0", which matches no column
            // because days start at 1.
            reply->holidays << QString::number(ok || cJSON_IsNumber(element) ? day : 0);
        }
    }
    const cJSON *info = cJSON_GetObjectItem(result, "pageInfo");
    if (!cJSON_IsObject(info))
        return false;
    *page = pageOf(info);
    qDebug() << "" << page->total << page->pageNum << page->pages;
    const cJSON *list = cJSON_GetObjectItem(info, "list");
    if (cJSON_IsArray(list)) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, list) {
            // lastDay was read above, as readChild() relies on it.
            if (cJSON_IsObject(element))
                reply->children << reply->readChild(element);
        }
    }
    return true;
}

} // namespace MODATTENDANCE
