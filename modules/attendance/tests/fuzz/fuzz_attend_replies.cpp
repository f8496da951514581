// Server reply bytes through every reader of the attendance module, and the
// row texts made of what they read.
#include "kattendancerecords.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace MODATTENDANCE;

namespace {

// The reader's result is ignored, because refused input is an ordinary outcome here; whatever rows
// it left are returned for the caller to format.
template <class Row>
QList<Row> page(const QByteArray &bytes, const char *inner = nullptr)
{
    KAttendPage figures;
    QList<Row> rows;
    ReadAttendPage(bytes, inner, &figures, &rows);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QByteArray copies the bytes, so nothing read below points into the fuzzer's buffer.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    page<KGartenBabyAttendRecord>(bytes);
    page<KGartenTeacherAttendRecord>(bytes);
    page<KBabyDayRecord>(bytes);
    // Teacher days are read from the nested "pageInfo" object, as the daily page does.
    for (const KTeacherDayRecord &r : page<KTeacherDayRecord>(bytes, "pageInfo")) {
        QString first;
        QString last;
        r.punchRange(&first, &last);
        r.ruleText();
    }
    for (const KGartenDeviceRecord &r : page<KGartenDeviceRecord>(bytes))
        r.deviceText();
    page<KDeviceRecord>(bytes);
    for (const KTeacherMonthRecord &r : page<KTeacherMonthRecord>(bytes))
        r.rowTexts();
    KBabyMonthReply month;
    KAttendPage figures;
    ReadBabyMonth(bytes, &month, &figures);
    // Row texts come from the month reply, not from the child alone, so both are needed.
    for (const KBabyMonthRecord &child : month.children)
        month.rowTexts(child);
    return 0;
}
