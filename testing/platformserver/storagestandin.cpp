/*
 * Accepts file uploads on a PlatformServer and remembers them for a test to inspect. The
 * constructor fixes the token reply and registers the upload route, whose handler splits the body
 * with parseMultipart(), checks the token and appends to m_uploads. uploads() returns a copy made
 * under the same mutex the handler appends under. The handler captures this, so the object must
 * stay alive as long as uploads can arrive, and the server it refers to must outlive calls to
 * uploadUrl().
 */
#include "storagestandin.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

namespace vktest {

StorageStandIn::StorageStandIn(PlatformServer &server, const QString &uploadToken)
    : m_server(server)
    , m_token(uploadToken)
{
    // Serialising through an object gives the token proper JSON escaping. For the token ab the
    // text {"t":"ab"} has 10 bytes, and mid(5, 4) cuts out "ab" with its quotes.
    const QByteArray tokenJson = QJsonDocument(QJsonObject{{QStringLiteral("t"), m_token}})
                                     .toJson(QJsonDocument::Compact);
    // {"t":"…"} → "…" as the envelope's result.
    const QByteArray result = tokenJson.mid(5, tokenJson.size() - 6);
    server.setReply(QStringLiteral("/anon/qiniu/ajaxGetToken"), PlatformServer::Reply::envelope(0, result));
    server.setHandler(QStringLiteral("/upload"),
                      [this](const PlatformServer::Request &request) { return handleUpload(request); });
}

QString StorageStandIn::uploadUrl() const
{
    return QStringLiteral("http://%1/upload").arg(m_server.address());
}

QList<StorageStandIn::Upload> StorageStandIn::uploads() const
{
    QMutexLocker lock(&m_mutex);
    return m_uploads;
}

QByteArray StorageStandIn::hashOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// Walks the body from delimiter to delimiter. Parts read before a fault stay in *fields, so
// callers must go by the return value. fields must not be null, while fileName may be.
bool StorageStandIn::parseMultipart(const QByteArray &contentType, const QByteArray &body,
                                    QMap<QString, QByteArray> *fields, QString *fileName)
{
    const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryRe.match(QString::fromLatin1(contentType));
    if (!contentType.startsWith("multipart/form-data") || !match.hasMatch())
        return false;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    int at = body.indexOf(delimiter);
    if (at < 0)
        return false;
    for (;;) {
        // On each pass at stands on the first byte of a delimiter; what precedes the first one is
        // ignored.
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return true; // closing delimiter
        if (body.mid(at, 2) != "\r\n")
            return false;
        at += 2;
        const int headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return false;
        const QByteArray head = body.mid(at, headEnd - at);
        // The line break before a delimiter belongs to the delimiter, so line breaks inside a file
        // survive and its content gets none added. Searching from headEnd + 4 also finds the end
        // of an empty part.
        const int next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return false;
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        const auto name = QRegularExpression(QStringLiteral("name=\"([^\"]*)\"")).match(QString::fromUtf8(head));
        if (!name.hasMatch())
            return false;
        // A repeated name keeps the last part's content.
        fields->insert(name.captured(1), content);
        const auto file = QRegularExpression(QStringLiteral("filename=\"([^\"]*)\"")).match(QString::fromUtf8(head));
        if (file.hasMatch() && fileName != nullptr)
            *fileName = file.captured(1);
        // Skips the line break so that at is on the delimiter again.
        at = next + 2;
    }
}

PlatformServer::Reply StorageStandIn::handleUpload(const PlatformServer::Request &request)
{
    auto error = [](int status, const QString &text) {
        return PlatformServer::Reply::json(
            QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact), status);
    };
    if (request.method != "POST")
        return error(405, QStringLiteral("POST only"));
    QMap<QString, QByteArray> fields;
    Upload upload;
    // The parser has to run first, as the contains() checks read the map it fills.
    if (!parseMultipart(request.header("content-type"), request.body, &fields, &upload.fileName)
        || !fields.contains(QStringLiteral("token")) || !fields.contains(QStringLiteral("key"))
        || !fields.contains(QStringLiteral("file")))
        return error(400, QStringLiteral("malformed upload"));
    upload.token = QString::fromUtf8(fields.value(QStringLiteral("token")));
    upload.key = QString::fromUtf8(fields.value(QStringLiteral("key")));
    upload.file = fields.value(QStringLiteral("file"));
    if (upload.token != m_token)
        return error(401, QStringLiteral("bad token"));
    {
        // Reached only after the token matched, so refused uploads leave no entry. A second upload
        // to the same key is appended as another entry.
        QMutexLocker lock(&m_mutex);
        m_uploads.append(upload);
    }
    const QJsonObject reply{{QStringLiteral("key"), upload.key},
                            {QStringLiteral("hash"), QString::fromLatin1(hashOf(upload.file))}};
    return PlatformServer::Reply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace vktest
