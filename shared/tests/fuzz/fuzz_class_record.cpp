// Server reply bytes through the class list reader of the class combo boxes.
#include "kshared/kclassrecord.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    bool ok = false;
    for (const KClassRecord &r : KClassRecord::readList(bytes, &ok))
        (void)r.className.size();
    return 0;
}
