// Server reply bytes through the monitor's readers: regions, kindergartens
// and the camera entries of a list page (every element of "result",
// "result.list" and "result.pageInfo.list").
#include "kmonitorrecords.h"

#include "kshared/kgartenrecord.h"
#include "kshared/kreplyenvelope.h"

#include <cJSON.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void readEntries(const cJSON *list)
{
    if (!cJSON_IsArray(list))
        return;
    const cJSON *entry = nullptr;
    cJSON_ArrayForEach(entry, list) {
        const KVideoItem item = KMODMONITOR::readVideoItem(entry);
        (void)item.url.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<_K_City> cities;
    (void)parseCities(bytes, cities);
    bool ok = false;
    for (const KGartenRecord &r : KGartenRecord::readList(bytes, &ok))
        (void)r.idText();

    const KSHARED::KReplyEnvelope reply(bytes);
    const cJSON *result = reply.result();
    readEntries(result);
    if (cJSON_IsObject(result)) {
        readEntries(cJSON_GetObjectItem(result, "list"));
        readEntries(cJSON_GetObjectItem(cJSON_GetObjectItem(result, "pageInfo"), "list"));
    }
    return 0;
}
