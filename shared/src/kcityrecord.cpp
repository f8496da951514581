/*
 * Reads cities from a reply and appends them to the caller's list, keeping what it already holds;
 * a reply that is no JSON, no success or has no array as result returns false and adds nothing.
 */
#include "kshared/kcityrecord.h"

#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

bool parseCities(const QByteArray &reply, QList<_K_City> &cities)
{
    KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    if (!envelope.isJson() || !envelope.isSuccess() || !cJSON_IsArray(result))
        return false;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, result) {
        // Null elements add no city.
        if (cJSON_IsNull(element))
            continue;
        _K_City city;
        city.code = KSHARED::JsonString(element, "code");
        city.parentCode = KSHARED::JsonString(element, "parentCode");
        city.name = KSHARED::JsonString(element, "name");
        city.level = cJSON_GetIntItem(element, "level");
        cities.append(city);
    }
    return true;
}
