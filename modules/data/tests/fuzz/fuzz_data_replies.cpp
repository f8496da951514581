// Server reply bytes through both readers of the data statistics module.
#include "kdatagartenframe.h"
#include "kdatahealthframe.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace KMODDATA;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    KDataGartenStatistics statistics;
    KDataGartenStatistics::read(bytes, &statistics);
    bool ok = false;
    KDataHealthPoint::readList(bytes, &ok);
    return 0;
}
