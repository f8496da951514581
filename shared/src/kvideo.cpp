#include "kshared/kvideo.h"

#include "kshared/kreplyenvelope.h"
#include <cjson/cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <cmath>

namespace {

// A double member truncated toward zero; one that does not fit an int is 0.
int truncated(const cJSON *item, const char *key)
{
    double d = cJSON_GetDoubleItem(item, key);
    if (!std::isfinite(d) || d >= 2147483648.0 || d <= -2147483649.0)
        return 0;
    return static_cast<int>(d);
}

} // namespace

KVideoItem KVideoItem::fromJson(const cJSON *item)
{
    KVideoItem v;
    if (!item)
        return v;
    v.kindergartenId = cJSON_GetIntItem(item, "kindergartenId");
    v.kindergartenName = KSHARED::JsonString(item, "kindergartenName");
    v.areaId = truncated(item, "areaId");
    v.areaName = KSHARED::JsonString(item, "areaName");
    v.channelNo = cJSON_GetIntItem(item, "channelNo");
    v.channelName = KSHARED::JsonString(item, "channelName");
    v.deviceGuid = KSHARED::JsonString(item, "deviceGuid");
    v.evrId = cJSON_GetIntItem(item, "evrId");
    v.educationId = KSHARED::JsonString(item, "educationId");

    const int type = cJSON_GetIntItem(item, "rtmpType");
    if (type == 1) {
        v.url = QStringLiteral("velko://") + KSHARED::JsonString(item, "videoUrl");
        // A missing address is carried as "null": the cell shows the error
        // picture for it.
        if (v.url == QLatin1String("velko://"))
            v.url = QStringLiteral("null");
    } else if (type == 2) {
        v.url = KSHARED::JsonString(item, "videoUrl");
    } else if (type == 3 || type == 4) {
        // Only an object is a cloud-stream description; a null, a text or a
        // list there would become a bogus address and hide "streamUrl".
        const cJSON *live = cJSON_GetObjectItem(item, "tkLiveUrl");
        if (cJSON_IsObject(live)) {
            if (char *printed = cJSON_Print(live)) {
                v.url = QString::fromUtf8(printed);
                cJSON_free(printed);
            }
        }
    }
    if (v.url.isEmpty())
        v.url = KSHARED::JsonString(item, "streamUrl");
    return v;
}

KAreaVideoItem KAreaVideoItem::fromJson(const cJSON *item)
{
    KAreaVideoItem v;
    if (!item)
        return v;
    v.areaId = truncated(item, "areaId");
    v.areaName = KSHARED::JsonString(item, "areaName");
    v.areaDescription = KSHARED::JsonString(item, "areaDescription");
    v.channelNo = truncated(item, "channelNo");
    v.channelName = KSHARED::JsonString(item, "channelName");
    v.deviceGuid = KSHARED::JsonString(item, "deviceGuid");
    v.ip = KSHARED::JsonString(item, "ip");
    v.port = KSHARED::JsonString(item, "port");
    v.rtmpType = truncated(item, "rtmpType");
    // Joined piece by piece: a "%" in a server text must not be read as a
    // place holder of the next piece.
    v.rtmpUrl = QStringLiteral("rtmp://") + v.ip + QLatin1Char(':') + v.port
                + QStringLiteral("/live/")
                + QStringLiteral("%1").arg(v.deviceGuid, 8, QLatin1Char('0'))
                + QStringLiteral("%1").arg(v.channelNo, 2, 10, QLatin1Char('0'));
    v.url = v.rtmpUrl;
    return v;
}
