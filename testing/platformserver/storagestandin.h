#pragma once

// Object storage beside the stand-in platform server: "/anon/qiniu/ajaxGetToken"
// answers an upload token in the reply envelope, and "/upload" takes one
// multipart/form-data POST of "token", "key" and "file", keeps the file under
// its key and answers {"key", "hash"} (the hash is the SHA-1 of the stored
// bytes in hexadecimal). A wrong token gets 401, a malformed upload 400.

#include "platformserver.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

namespace vktest {

class StorageStandIn
{
public:
    struct Upload {
        QString token;
        QString key;
        QString fileName;
        QByteArray file;
    };

    explicit StorageStandIn(PlatformServer &server,
                            const QString &uploadToken = QStringLiteral("upload-token-0001"));

    QString uploadToken() const { return m_token; }
    // "http://127.0.0.1:<port>/upload"
    QString uploadUrl() const;
    QList<Upload> uploads() const;
    static QByteArray hashOf(const QByteArray &bytes);

    // The parts of a multipart/form-data body by name; false when the body
    // does not follow the boundary of the content type.
    static bool parseMultipart(const QByteArray &contentType, const QByteArray &body,
                               QMap<QString, QByteArray> *fields, QString *fileName);

private:
    PlatformServer::Reply handleUpload(const PlatformServer::Request &request);

    PlatformServer &m_server;
    QString m_token;
    mutable QMutex m_mutex;
    QList<Upload> m_uploads;
};

} // namespace vktest
