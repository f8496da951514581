#ifndef KSHARED_KRESULTARRAY_H
#define KSHARED_KRESULTARRAY_H

// The one reading of a reply whose "result" is an array of records, shared
// by the record readers (kindergartens, classes).

#include "kshared/kreplyenvelope.h"

#include <cJSON.h>

#include <QByteArray>
#include <QDebug>
#include <QList>

namespace KSHARED {

// Records of "result" when the reply parses, "status" is 0 and "result" is
// an array; JSON null elements are skipped, every other element is read by
// Record::fromJson. A negative status is logged as plain text.
template <class Record>
QList<Record> ReadResultArray(const QByteArray &reply, bool *ok)
{
    QList<Record> records;
    KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    const bool good = envelope.isJson() && envelope.isSuccess() && cJSON_IsArray(result);
    if (good) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, result) {
            if (cJSON_IsNull(element))
                continue;
            records.append(Record::fromJson(element));
        }
    } else if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
    if (ok)
        *ok = good;
    return records;
}

} // namespace KSHARED

#endif
