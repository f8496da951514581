#ifndef KSHARED_KREQUESTLOG_H
#define KSHARED_KREQUESTLOG_H

// What the request jobs write to the log about a request and its reply, with
// secrets taken out first. Which names are secret is decided once for the
// whole program (vkos::isSecretName: a word of the name is token, password,
// pwd, secret, signature, cookie, a session id or a one-time code, or its
// last word is key, auth, sign or pass), here as in the stream libraries'
// logs.

#include <QByteArray>
#include <QString>

class QUrl;

namespace KSHARED {
namespace RequestLog {

// The form text with the value of every field whose name is secret left
// empty, the rest unchanged.
QByteArray blankPasswordFields(const QByteArray &form);
// The URL as text with the value of every secret query (and fragment) item
// left empty and its user information shown as "***".
QString urlForLog(const QUrl &url);
// The text with every address in it masked as the stream libraries mask
// theirs (everything between "://" and the address's last "@" as "***@",
// secret items as "***") and the value of every other secret name=value
// item that follows "?", "&" or ";" (or opens the text) as "***".
QString blankStreamCredentials(const QString &text);
// A reply for the log: parsed JSON in the reader's formatted print, else the
// raw bytes, with "***" for the value of every member whose name is secret,
// whatever the value's type, also inside arrays (cloud cameras carry their
// connection token so); texts go through
// blankStreamCredentials, and a text that holds JSON of its own is masked
// the same way. Arrays, objects and JSON held in texts count alike toward
// one bound on nesting; what lies deeper is shown as "***". With sensitive
// set, every "result" member is blanked and bytes that are not JSON are
// reduced to their length. The bytes themselves are not touched.
QString replyForLog(const QByteArray &bytes, bool sensitive);

} // namespace RequestLog
} // namespace KSHARED

#endif
