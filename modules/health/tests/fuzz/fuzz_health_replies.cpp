// Server reply bytes through both list readers of the health module.
#include "khealthrecords.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

using namespace KMODHEALTH;

namespace {

// Swallows the log records that ReadHealthPage() writes for each input.
void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// Row cannot be deduced from the arguments, so callers have to name it.
template <class Row>
void page(const QByteArray &bytes)
{
    KHealthPage info;
    QList<Row> rows;
    ReadHealthPage(bytes, &info, &rows);
    for (const Row &row : rows)
        (void)row;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the handler is installed once, at the first input, and stays for the later ones.
    static const auto previous = qInstallMessageHandler(quiet);
    (void)previous;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    page<KHealthArchiveRecord>(bytes);
    // Read here rather than through page(), so that tempText() runs on the checks too; a failed
    // read skips it.
    QList<KHealthCheckRecord> checks;
    KHealthPage info;
    if (ReadHealthPage(bytes, &info, &checks)) {
        for (const KHealthCheckRecord &check : checks)
            check.tempText();
    }
    return 0;
}
