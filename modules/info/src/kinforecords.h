#ifndef KMODINFO_KINFORECORDS_H
#define KMODINFO_KINFORECORDS_H

// The rows the information module reads from server replies, and the one
// reading of a paged list reply its pages share. Missing or wrongly typed
// keys read -1 (numbers) or empty (texts); the figures the pages show
// (counts, age) are read from a number or a decimal string alike, and show
// as an empty cell when missing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct cJSON;

namespace KMODINFO {

// One kindergarten type of "education/getKindergartenByTypes".
struct KGartenTypeRecord
{
    int id = -1;
    int educationId = -1;
    int total = -1;
    QString title;
    QString Kindergartens;

    static KGartenTypeRecord fromJson(const cJSON *item);
};

// One entry of the type filter ("education/getKindergartenTypes").
struct KInfoTypeEntry
{
    int id = -1;
    QString title;

    static KInfoTypeEntry fromJson(const cJSON *item);
};

// One row of "education/listKindergarten".
struct KInfoKidGartenRow
{
    int no = -1;
    QStringList types;
    int teachers = -1;
    int classes = -1;
    QString kindergartenContact;
    QString contactPhone;
    int kindergartenId = -1;
    QString kindergartenName;
    QString kindergartenAddress;
    int babys = -1;

    static KInfoKidGartenRow fromJson(const cJSON *item);
};

// One leader of "education/listKindergartenLeaders".
struct KInfoLeaderRow
{
    int leaderId = -1;
    QString leaderUuid;
    QString userUuid;
    QString leaderName;
    QString phone;
    QString pictureUrl;
    QString signature;
    QString sex;
    QString activateStatus;
    QString appUserType;
    int kindergartenId = -1;
    int integral = -1;
    int relationId = -1;

    static KInfoLeaderRow fromJson(const cJSON *item);
};

// One teacher of "education/listKindergartenTeachers"; a teacher may belong
// to several classes.
struct KInfoTeacherRow
{
    QString phone;
    QString sex;
    QString name;
    QStringList className;

    static KInfoTeacherRow fromJson(const cJSON *item);
};

// One class of "education/listKindergartenClasses".
struct KInfoClassRow
{
    int babyNumber = -1;
    int classId = -1;
    QString className;
    int teacherNumer = -1; // the server spells the key so

    static KInfoClassRow fromJson(const cJSON *item);
};

// One child of "education/listKindergartenBabys".
struct KInfoBabyRow
{
    QString enrolledDate;
    QString parents; // relation directly followed by phone, one parent a line
    QString sex;
    QString babyName;
    int age = -1;

    static KInfoBabyRow fromJson(const cJSON *item);
};

// "男" for "M" exactly, "女" for any other value; empty for an empty or
// missing sex, which says nothing about the person.
QString SexText(const QString &sex);

// The figures of a paged list reply ("total", or "size" in the types reply).
struct KInfoPage
{
    int total = 0;
    int pageNum = 0;
    int pages = 0;
};

// A paged list reply: true when it is a JSON object with "status" 0 and an
// object "result"; then the object elements of "list" (none when it is
// missing or no array) are read in reply order.
template <class Row>
bool ReadInfoPage(const QByteArray &reply, KInfoPage *page, QList<Row> *rows);

// A reply whose "result" is an array: true when it is a JSON object with
// "status" 0 and an array "result"; then its object elements are read.
template <class Row>
bool ReadInfoArray(const QByteArray &reply, QList<Row> *rows);

} // namespace KMODINFO

#endif
