// A "Content-disposition" value from the server through the file-name
// reduction of the export job: whatever comes in, the name left is empty or
// a bare name that stays inside the Downloads folder.
#include "kshared/krequestdownloadrunnable.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray value(reinterpret_cast<const char *>(data), int(size));
    // The job cuts "attachment; filename=" and decodes the rest locally.
    const QString name = KSHARED::KRequestDownloadRunnable::bareFileName(QString::fromLocal8Bit(value.mid(21)));
    if (name.isEmpty())
        return 0;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")
        || name == QLatin1String(".") || name.contains(QChar(0)))
        std::abort();
    const QString folder = QStringLiteral("/downloads");
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (QFileInfo(path).path() != folder)
        std::abort();
    return 0;
}
