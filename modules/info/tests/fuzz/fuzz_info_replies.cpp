// Server reply bytes through every reader of the information module.
#include "kinforecords.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace KMODINFO;

namespace {

// The page record and rows are new for each call, so nothing read as one row type reaches the
// next.
template <class Row>
void page(const QByteArray &bytes)
{
    KInfoPage info;
    QList<Row> rows;
    ReadInfoPage(bytes, &info, &rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QByteArray copies the input, so the readers work on their own bytes and not on the fuzzer's
    // buffer.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    page<KGartenTypeRecord>(bytes);
    page<KInfoKidGartenRow>(bytes);
    page<KInfoLeaderRow>(bytes);
    page<KInfoTeacherRow>(bytes);
    page<KInfoClassRow>(bytes);
    page<KInfoBabyRow>(bytes);
    QList<KInfoTypeEntry> types;
    ReadInfoArray(bytes, &types);
    return 0;
}
