// The page-address reply of the web-page tab and the address built from it:
// any bytes from the server read without a crash, and a built address
// always carries the token as its only query item.
#include "kmodbase/kwebviewextendframe.h"

#include <QUrlQuery>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QString address;
    QString message;
    const auto kind = KMODBASE::KWebViewExtendFrame::readPageReply(bytes, &address, &message);
    if (kind != KMODBASE::KWebViewExtendFrame::ReplyAddress)
        address = QString::fromUtf8(bytes);

    const QString token = QStringLiteral("t+k&n=1");
    const QUrl url = KMODBASE::KWebViewExtendFrame::pageUrlWithToken(address, token);
    if (!url.isEmpty() && url.isValid()) {
        const QUrlQuery query(url);
        if (query.queryItems().size() != 1
            || query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) != token)
            std::abort();
    }
    return 0;
}
