// A remembered-password code read from "user.ini": any text must decode to a
// password or to nothing, never past its buffers.
#include "ksignin/kpasswordstore.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    (void)KSIGNIN::DecodePassword(QString::fromUtf8(bytes));
    // The record reader on its own, with the bytes as a record.
    QByteArray out(bytes.size(), '\0');
    int cap = out.size();
    (void)KSIGNIN::TeaDecrypt(bytes.constData(), unsigned(bytes.size()),
                              KSIGNIN::PasswordStoreKey().constData(), out.data(), &cap);
    return 0;
}
