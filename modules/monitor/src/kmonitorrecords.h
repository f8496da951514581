#ifndef KMODMONITOR_KMONITORRECORDS_H
#define KMODMONITOR_KMONITORRECORDS_H

#include "kshared/kcityrecord.h"
#include "kshared/kvideo.h"

struct cJSON;

namespace KMODMONITOR {

// One camera entry of a wall list; KVideoItem's reader holds the address
// rules by "rtmpType".
KVideoItem readVideoItem(const cJSON *entry);

} // namespace KMODMONITOR

#endif
