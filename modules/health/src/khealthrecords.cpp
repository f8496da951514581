/*
 * Turns server JSON into plain row structs and puts such rows on screen. ReadHealthPage() checks
 * the envelope first, then fills the page figures and builds the rows through the row type's own
 * fromJson(), so it knows nothing of their fields. ShowHealthPage() takes rows already cut down to
 * texts and a key, which lets pages with different columns share it.
 */
#include "khealthrecords.h"

#include "kshared/kgartenrecord.h"
#include "kshared/kjsontext.h"
#include "kshared/kpagewt.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/ktablewidget.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QComboBox>
#include <QDebug>

namespace KMODHEALTH {

namespace {

QString text(const cJSON *item, const char *name)
{
    return KSHARED::JsonString(item, name);
}

} // namespace

KHealthArchiveRecord KHealthArchiveRecord::fromJson(const cJSON *item)
{
    KHealthArchiveRecord r;
    r.allergies = text(item, "allergies");
    r.KindergartenName = text(item, "KindergartenName");
    r.babyName = text(item, "babyName");
    r.className = text(item, "className");
    r.illness = text(item, "illness");
    return r;
}

KHealthCheckRecord KHealthCheckRecord::fromJson(const cJSON *item)
{
    KHealthCheckRecord r;
    r.healthLevel = cJSON_GetIntItem(item, "healthLevel");
    r.classId = cJSON_GetIntItem(item, "classId");
    r.temp = KSHARED::TemperatureText(item, "temp");
    r.KindergartenName = text(item, "KindergartenName");
    r.babyName = text(item, "babyName");
    r.updateTime = text(item, "updateTime");
    r.className = text(item, "className");
    r.morningcheck = text(item, "morningcheck");
    r.checkDate = text(item, "checkDate");
    r.babyUuid = text(item, "babyUuid");
    r.dayobserve = text(item, "dayobserve");
    return r;
}

// A row type needs a static fromJson(const cJSON *). On false, page and rows are untouched; on
// true, rows are appended to what the list already holds.
template <class Row>
bool ReadHealthPage(const QByteArray &reply, KHealthPage *page, QList<Row> *rows)
{
    const KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    if (!envelope.isSuccess() || !cJSON_IsObject(result)) {
        // Only a negative status is logged: bytes that are not JSON, or a positive status such as
        // 5, return false without a record from here.
        if (envelope.isJson() && envelope.status() < 0) {
            qCritical().noquote() << envelope.message();
            qDebug().noquote() << envelope.debugMessage();
        }
        return false;
    }
    page->total = cJSON_GetIntItem(result, "total");
    page->pageNum = cJSON_GetIntItem(result, "pageNum");
    page->pages = cJSON_GetIntItem(result, "pages");
    const cJSON *list = cJSON_GetObjectItem(result, "list");
    if (cJSON_IsArray(list)) {
        qDebug() << "health list of" << cJSON_GetArraySize(list) << "records";
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, list) {
            // A list of record, null, record gives two rows, though the count logged above is 3.
            if (!cJSON_IsNull(element))
                rows->append(Row::fromJson(element));
        }
    }
    return true;
}

void ShowHealthPage(KSHARED::KTableWidget *table, KSHARED::KPageWt *pager, const QList<KHealthRow> &rows,
                    const QList<QPair<int, int>> &fixedWidths, const KHealthPage &page)
{
    table->deleteAllRows();
    for (KHealthRow row : rows)
        table->insertRowContent(row.texts, row.key, {});
    for (const auto &width : fixedWidths)
        table->setFixedColumnWidth(width.first, width.second);
    // A figure the reply left out arrives here as -1 and is passed on unchanged.
    pager->setRecordAndPages(page.total, page.pages);
    pager->setCurrentPage(page.pageNum);
}

// Clears nothing first, so a prompt stays at index 0 and a second call would list the
// kindergartens twice.
void AppendGartens(QComboBox *box, const QByteArray &reply)
{
    for (const KGartenRecord &garten : KGartenRecord::readList(reply))
        box->addItem(garten.kindergartenName, garten.kindergartenId);
}

// The template's body is in this file, so each row type used elsewhere needs a line here or the
// link fails.
template bool ReadHealthPage(const QByteArray &, KHealthPage *, QList<KHealthArchiveRecord> *);
template bool ReadHealthPage(const QByteArray &, KHealthPage *, QList<KHealthCheckRecord> *);

} // namespace KMODHEALTH
