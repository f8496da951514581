#include "kmonitorrecords.h"

#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

namespace KMODMONITOR {

namespace {

QString text(const cJSON *item, const char *key)
{
    const char *s = cJSON_GetStringItem(item, key);
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

bool parseCities(const QByteArray &reply, QList<_K_City> &cities)
{
    KSHARED::KReplyEnvelope envelope(reply);
    const cJSON *result = envelope.result();
    if (!envelope.isJson() || !envelope.isSuccess() || !cJSON_IsArray(result))
        return false;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, result) {
        if (cJSON_IsNull(element))
            continue;
        _K_City city;
        city.code = text(element, "code");
        city.parentCode = text(element, "parentCode");
        city.name = text(element, "name");
        city.level = cJSON_GetIntItem(element, "level");
        cities.append(city);
    }
    return true;
}

KVideoItem readVideoItem(const cJSON *entry)
{
    return KVideoItem::fromJson(entry);
}

} // namespace KMODMONITOR
