// Camera-list reply bytes through the single-camera view's reader: the
// envelope, the page, and both camera readers with their address rules.
#include "kmonitorsingledata.h"

#include "kshared/kvideo.h"

#include <QByteArray>

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    static KSHARED::KMonitorSingleData reader;
    reader.slotRequestMonitorBack(bytes);
    if (cJSON *root = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()))) {
        (void)KVideoItem::fromJson(root);
        (void)KAreaVideoItem::fromJson(root);
        cJSON_Delete(root);
    }
    return 0;
}
