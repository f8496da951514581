// Server reply bytes through everything KShared does with them: the envelope,
// the paged result, and the log's rendering (plain and with the payload
// blanked), plus the password blanking of a form text.
#include "kshared/kreplyenvelope.h"

#include "krequestlog.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const KSHARED::KReplyEnvelope reply(bytes);
    (void)reply.status();
    (void)reply.message();
    (void)reply.debugMessage();
    (void)reply.resultString();
    const KSHARED::KPageInfo page = KSHARED::KPageInfo::fromResult(reply.result());
    (void)page.listSize();

    (void)KSHARED::RequestLog::replyForLog(bytes, false);
    (void)KSHARED::RequestLog::replyForLog(bytes, true);
    (void)KSHARED::RequestLog::blankPasswordFields(bytes);
    return 0;
}
