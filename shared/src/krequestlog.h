#ifndef KSHARED_KREQUESTLOG_H
#define KSHARED_KREQUESTLOG_H

// What the request jobs write to the log about a request and its reply, with
// secrets taken out first: password fields are left empty and, for a
// sensitive job, the reply's payload too.

#include <QByteArray>
#include <QString>

class QUrl;

namespace KSHARED {
namespace RequestLog {

// The form text with the values of "password", "opassword", "npassword" and
// "pwd" left empty, the rest unchanged.
QByteArray blankPasswordFields(const QByteArray &form);
// The URL as text with those fields of its query left empty.
QString urlForLog(const QUrl &url);
// The text with the value of every "token" query item of an address and the
// "user:pass" part before an address's "@" written as "***".
QString blankStreamCredentials(const QString &text);
// A reply for the log: parsed JSON in the reader's formatted print, else the
// raw bytes, with stream credentials blanked in every text (camera lists
// carry stream addresses with their tokens) and "***" for the value of every
// member named "token", "password", "pwd", "secret", "key", "accessKey",
// "secretKey" or ending in "Token", in any case and at any depth (cloud
// cameras carry their connection token so). With sensitive set, every
// "result" member is blanked and bytes that are not JSON are reduced to their
// length. The bytes themselves are not touched.
QString replyForLog(const QByteArray &bytes, bool sensitive);

} // namespace RequestLog
} // namespace KSHARED

#endif
