#ifndef KSHARED_KCLASSRECORD_H
#define KSHARED_KCLASSRECORD_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct cJSON;

// One class of a kindergarten as "education/getAllClassesByKid" lists it.
// The class combo boxes of the modules fill from a list of these: the text
// is className, the item data cid (the "cid" filter of later requests).
struct KSHARED_EXPORT KClassRecord
{
    QString className;
    QString classDescription;
    int cid = -1;
    int kid = -1;

    // Reads one array element; an element that is no object (or a key that
    // is missing or of another type) gives empty texts and ids of -1.
    static KClassRecord fromJson(const cJSON *item);

    // The records of a class reply, in reply order: only when it parses,
    // "status" is 0 and "result" is an array; every element but a JSON null
    // gives one record. A negative status is logged ("message" as a critical
    // record, "debugMessage" as a debug record, both as plain text). *ok
    // tells a good reply from a failed one.
    static QList<KClassRecord> readList(const QByteArray &reply, bool *ok = nullptr);
};

#endif
