/*
 * Turns server replies into the row structs that the frames show. ReadInfoPage and ReadInfoArray
 * check the envelope first, then readObjects passes each object element to the row's own fromJson,
 * which reads its keys through the small helpers below. Ids go through number(), while figures
 * meant for display go through count(). The frames rely on a false return leaving their page and
 * rows as they were.
 */
#include "kinforecords.h"

#include "kshared/kjsontext.h"
#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

namespace KMODINFO {

namespace {

QString text(const cJSON *item, const char *name)
{
    return KSHARED::JsonString(item, name);
}

// Used for ids, where a string counts as wrongly typed: "12" reads -1 here but 12 through count().
int number(const cJSON *item, const char *name)
{
    return cJSON_GetIntItem(item, name);
}

// A figure the pages show: the server sends it as a number or as a string.
int count(const cJSON *item, const char *name)
{
    return KSHARED::JsonInt(item, name);
}

QStringList texts(const cJSON *item, const char *name)
{
    // A missing key or a value that is no array gives an empty list; elements that are not strings
    // are skipped and the others keep their order.
    QStringList list;
    const cJSON *array = cJSON_GetObjectItem(item, name);
    if (!cJSON_IsArray(array))
        return list;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, array) {
        if (cJSON_IsString(element))
            list << QString::fromUtf8(element->valuestring);
    }
    return list;
}

// Row needs a static fromJson taking a cJSON item. Rows are appended to what the list already
// holds, so callers pass an empty one.
template <class Row>
void readObjects(const cJSON *array, QList<Row> *rows)
{
    if (!cJSON_IsArray(array))
        return;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, array) {
        if (cJSON_IsObject(element))
            rows->append(Row::fromJson(element));
    }
}

} // namespace

KGartenTypeRecord KGartenTypeRecord::fromJson(const cJSON *item)
{
    KGartenTypeRecord r;
    r.id = number(item, "id");
    r.educationId = number(item, "educationId");
    r.total = count(item, "total");
    r.title = text(item, "title");
    r.Kindergartens = text(item, "Kindergartens");
    return r;
}

KInfoTypeEntry KInfoTypeEntry::fromJson(const cJSON *item)
{
    KInfoTypeEntry r;
    r.id = number(item, "id");
    r.title = text(item, "title");
    return r;
}

KInfoKidGartenRow KInfoKidGartenRow::fromJson(const cJSON *item)
{
    KInfoKidGartenRow r;
    r.no = count(item, "no");
    r.types = texts(item, "types");
    r.teachers = count(item, "teachers");
    r.classes = count(item, "classes");
    r.kindergartenContact = text(item, "kindergartenContact");
    r.contactPhone = text(item, "contactPhone");
    r.kindergartenId = number(item, "kindergartenId");
    r.kindergartenName = text(item, "kindergartenName");
    r.kindergartenAddress = text(item, "kindergartenAddress");
    r.babys = count(item, "babys");
    return r;
}

// The leaders tab shows only leaderName, sex and phone of these fields.
KInfoLeaderRow KInfoLeaderRow::fromJson(const cJSON *item)
{
    KInfoLeaderRow r;
    r.leaderId = number(item, "leaderId");
    r.leaderUuid = text(item, "leaderUuid");
    r.userUuid = text(item, "userUuid");
    r.leaderName = text(item, "leaderName");
    r.phone = text(item, "phone");
    r.pictureUrl = text(item, "pictureUrl");
    r.signature = text(item, "signature");
    r.sex = text(item, "sex");
    r.activateStatus = text(item, "activateStatus");
    r.appUserType = text(item, "appUserType");
    r.kindergartenId = number(item, "kindergartenId");
    r.integral = number(item, "integral");
    r.relationId = number(item, "relationId");
    return r;
}

// className is an array here, unlike the single text of a class row; appendTeacher joins it with
// commas.
KInfoTeacherRow KInfoTeacherRow::fromJson(const cJSON *item)
{
    KInfoTeacherRow r;
    r.phone = text(item, "phone");
    r.sex = text(item, "sex");
    r.name = text(item, "name");
    r.className = texts(item, "className");
    return r;
}

KInfoClassRow KInfoClassRow::fromJson(const cJSON *item)
{
    KInfoClassRow r;
    r.babyNumber = count(item, "babyNumber");
    r.classId = number(item, "classId");
    r.className = text(item, "className");
    r.teacherNumer = count(item, "teacherNumer");
    return r;
}

KInfoBabyRow KInfoBabyRow::fromJson(const cJSON *item)
{
    KInfoBabyRow r;
    r.enrolledDate = text(item, "enrolledDate");
    const cJSON *parents = cJSON_GetObjectItem(item, "parentList");
    if (cJSON_IsArray(parents)) {
        // This local hides the helper count() up to the end of the block; the age below is outside
        // it and calls the helper again.
        const int count = cJSON_GetArraySize(parents);
        for (int i = 0; i < count; ++i) {
            const cJSON *parent = cJSON_GetArrayItem(parents, i);
            if (!cJSON_IsObject(parent))
                continue;
            r.parents += text(parent, "babyParentRelation") + text(parent, "phone");
            // The break is placed by array position: with three parents it follows indexes 0 and
            // 1, so the text ends without an empty line.
            if (i != count - 1)
                r.parents += QLatin1Char('\n');
        }
    }
    r.sex = text(item, "sex");
    r.babyName = text(item, "babyName");
    r.age = count(item, "age");
    return r;
}

QString SexText(const QString &sex)
{
    if (sex.isEmpty())
        return QString();
    return sex == QLatin1String("M") ? QStringLiteral("男") : QStringLiteral("女");
}

template <class Row>
bool ReadInfoPage(const QByteArray &reply, KInfoPage *page, QList<Row> *rows)
{
    const KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    // The checks come before page and rows are touched, so fillFromReply can return -1 with the
    // table still showing the earlier page.
    if (!cJSON_IsObject(envelope.root()) || !envelope.isSuccess() || !cJSON_IsObject(result))
        return false;
    const KSHARED::KPageInfo info = KSHARED::KPageInfo::fromResult(result);
    page->total = info.total;
    page->pageNum = info.pageNum;
    page->pages = info.pages;
    // The rows keep no cJSON pointers, so they can outlive the envelope, which goes out of scope
    // on return.
    readObjects(info.list, rows);
    return true;
}

template <class Row>
bool ReadInfoArray(const QByteArray &reply, QList<Row> *rows)
{
    const KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    // An object as "result", which a paged reply has, is refused here, so the two readers cannot
    // stand in for each other.
    if (!cJSON_IsObject(envelope.root()) || !envelope.isSuccess() || !cJSON_IsArray(result))
        return false;
    readObjects(result, rows);
    return true;
}

// The template bodies are in this source only, so every row type used elsewhere needs its line
// here; a new one without it compiles and then fails to link.
template bool ReadInfoPage(const QByteArray &, KInfoPage *, QList<KGartenTypeRecord> *);
template bool ReadInfoPage(const QByteArray &, KInfoPage *, QList<KInfoKidGartenRow> *);
template bool ReadInfoPage(const QByteArray &, KInfoPage *, QList<KInfoLeaderRow> *);
template bool ReadInfoPage(const QByteArray &, KInfoPage *, QList<KInfoTeacherRow> *);
template bool ReadInfoPage(const QByteArray &, KInfoPage *, QList<KInfoClassRow> *);
template bool ReadInfoPage(const QByteArray &, KInfoPage *, QList<KInfoBabyRow> *);
// The type filter is the only reader of array replies through this function, hence the single
// instantiation.
template bool ReadInfoArray(const QByteArray &, QList<KInfoTypeEntry> *);

} // namespace KMODINFO
