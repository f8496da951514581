// Server replies of the upgrade log and the account name request: any bytes
// are read without a crash.
#include "kmessagedetailsframe.h"
#include "kmessagelistframe.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QList<KCLIENT::KUpgradeInfo> entries = KCLIENT::KMessageListFrame::parseList(bytes);
    for (const KCLIENT::KUpgradeInfo &entry : entries)
        (void)entry.title.size();
    QString html;
    (void)KCLIENT::KMessageDetailsFrame::readDetailReply(bytes, 5, &html);
    return 0;
}
