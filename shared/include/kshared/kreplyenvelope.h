#ifndef KSHARED_KREPLYENVELOPE_H
#define KSHARED_KREPLYENVELOPE_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QString>

struct cJSON;

namespace KSHARED {

// A string member of a server object as text; empty when it is missing or
// not a string.
KSHARED_EXPORT QString JsonString(const cJSON *object, const char *name);

// The platform server's reply: a JSON object with "status" (0 success, 5 the
// sign-in token was refused, negative an error), "result" (the payload),
// "message" (for the user) and "debugMessage" (for the log). Owns the parsed
// tree; the nodes it hands out live as long as the envelope.
class KSHARED_EXPORT KReplyEnvelope
{
public:
    enum Status { StatusSuccess = 0, StatusTokenInvalid = 5 };

    explicit KReplyEnvelope(const QByteArray &bytes);
    ~KReplyEnvelope();
    KReplyEnvelope(const KReplyEnvelope &) = delete;
    KReplyEnvelope &operator=(const KReplyEnvelope &) = delete;

    // The bytes parsed as JSON (an HTML error page or empty bytes do not).
    bool isJson() const { return m_root != nullptr; }
    // -1 when the bytes are not a JSON object or "status" is not a number.
    int status() const;
    bool isSuccess() const { return status() == StatusSuccess; }
    const cJSON *root() const { return m_root; }
    // The "result" member, or null.
    const cJSON *result() const;
    // "result" when it is a string, else empty.
    QString resultString() const;
    QString message() const;
    QString debugMessage() const;

private:
    cJSON *m_root = nullptr;
};

// A paged list inside "result", or inside its "pageInfo" member when it has
// one. Numbers missing from the reply read as 0; "list" may be null.
struct KSHARED_EXPORT KPageInfo
{
    int total = 0;    // records of all pages ("size" in one reply)
    int pageNum = 0;  // page delivered, from 1
    int pageSize = 0;
    int pages = 0;
    bool hasNextPage = false;
    const cJSON *list = nullptr;

    static KPageInfo fromResult(const cJSON *result);
    // Number of records in "list" (0 when there is none).
    int listSize() const;
};

} // namespace KSHARED

#endif
