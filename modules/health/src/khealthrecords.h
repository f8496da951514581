#ifndef KMODHEALTH_KHEALTHRECORDS_H
#define KMODHEALTH_KHEALTHRECORDS_H

// The rows the health pages read from server replies, and the one reading
// of a paged list reply both pages share. Keys are matched without regard
// to case; a missing or wrongly typed key reads -1 (integers) or empty
// (texts, and the temperature).

#include <QByteArray>
#include <QList>
#include <QString>

#include <QPair>
#include <QStringList>

struct cJSON;
class QComboBox;

namespace KSHARED {
class KPageWt;
class KTableWidget;
}

namespace KMODHEALTH {

// One child's health archive of "health/healthArchives".
struct KHealthArchiveRecord
{
    QString allergies;
    QString KindergartenName; // the server spells it with a capital K
    QString babyName;
    QString className;
    QString illness;

    static KHealthArchiveRecord fromJson(const cJSON *item);
};

// One child's check of a day of "health/recordList".
struct KHealthCheckRecord
{
    int healthLevel = -1;
    int classId = -1;
    QString temp; // as shown: see tempText()
    QString KindergartenName;
    QString babyName;
    QString updateTime;
    QString className;
    QString morningcheck;
    QString checkDate;
    QString babyUuid;
    QString dayobserve;

    static KHealthCheckRecord fromJson(const cJSON *item);
    // The temperature as the table shows it: one decimal whether the server
    // sent a number or a numeric string ("36.5", "37.0", "36.1"); empty when
    // the record has none, so a child not measured shows no figure.
    QString tempText() const { return temp; }
};

// The figures of a paged list reply; -1 when the reply leaves one out.
struct KHealthPage
{
    int total = -1;
    int pageNum = -1;
    int pages = -1;
};

// A paged list reply: true when it parses, "status" is 0 and "result" is an
// object; then every element of "list" but a JSON null is read in reply
// order (none when "list" is missing or no array). A negative status logs
// "message" as a critical record and "debugMessage" as a debug record.
template <class Row>
bool ReadHealthPage(const QByteArray &reply, KHealthPage *page, QList<Row> *rows);

// One table row: its texts and its key.
struct KHealthRow
{
    QStringList texts;
    QString key;
};

// Both pages' ending of a good list reply: the table refilled with rows,
// its fixed column widths (column, width) set again, then the pager set
// from the reply's figures.
void ShowHealthPage(KSHARED::KTableWidget *table, KSHARED::KPageWt *pager, const QList<KHealthRow> &rows,
                    const QList<QPair<int, int>> &fixedWidths, const KHealthPage &page);

// Appends one item per kindergarten of a list reply to box: the name, with
// the id (a double) as item data.
void AppendGartens(QComboBox *box, const QByteArray &reply);

} // namespace KMODHEALTH

#endif
