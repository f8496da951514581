/*
 * Builds class records from JSON: fromJson() reads one object and gives a default-constructed
 * record for anything else, null included, while readList() leaves a whole reply to
 * ReadResultArray, which also receives the ok flag.
 */
#include "kshared/kclassrecord.h"

#include "kshared/kreplyenvelope.h"

#include "kresultarray.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>


KClassRecord KClassRecord::fromJson(const cJSON *item)
{
    KClassRecord r;
    if (!cJSON_IsObject(item))
        return r;
    r.className = KSHARED::JsonString(item, "className");
    r.classDescription = KSHARED::JsonString(item, "classDescription");
    r.cid = cJSON_GetIntItem(item, "cid");
    r.kid = cJSON_GetIntItem(item, "kid");
    return r;
}

QList<KClassRecord> KClassRecord::readList(const QByteArray &reply, bool *ok)
{
    return KSHARED::ReadResultArray<KClassRecord>(reply, ok);
}
