/*
 * Turns one cJSON camera entry into a KVideoItem through KVideoItem::fromJson.
 */
#include "kmonitorrecords.h"

namespace KMODMONITOR {

KVideoItem readVideoItem(const cJSON *entry)
{
    return KVideoItem::fromJson(entry);
}

} // namespace KMODMONITOR
