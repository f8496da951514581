// The upload layer on Qt's network access: one multipart POST per file.
#include "qiniu/qiniu.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> g_initCount{0};

constexpr int kDefaultTransferTimeoutMs = 60000;

// Returns a malloc copy with a terminator added, so "abc" takes 4 bytes and an empty text still
// takes one. Null means the allocation failed. The copy has to be released with free, as SetText,
// SetBuffer and Qiniu_Client_Cleanup do.
char *CopyText(const QByteArray &text)
{
    char *copy = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.constData(), size_t(text.size()));
        copy[text.size()] = '\0';
    }
    return copy;
}

// Frees the old text before storing the new one, so a pointer handed out from this slot earlier,
// such as the message of a previous Qiniu_Error, ends here.
void SetText(char *&slot, const QByteArray &text)
{
    std::free(slot);
    slot = CopyText(text);
}

void SetBuffer(Qiniu_Buffer &buffer, const QByteArray &text)
{
    std::free(buffer.data);
    buffer.data = CopyText(text);
    // The size follows the copy that was really made: after a failed allocation it is 0 and data
    // is null.
    buffer.size = buffer.data != nullptr ? size_t(text.size()) : 0;
}

// Builds success records too: a stored upload passes 200 and "OK". The text is copied into the
// client record, so it outlives the reply it came from, and the returned message is never null.
Qiniu_Error Fail(Qiniu_Client *self, int code, const QByteArray &message)
{
    SetText(self->message, message);
    return Qiniu_Error{code, self->message != nullptr ? self->message : ""};
}

// The name goes between quotes unescaped, so it must be a fixed word without quotes or line
// breaks, as "token" and "key" are. The value is the part's body and needs no escaping.
QHttpPart TextPart(const QByteArray &name, const QByteArray &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
    part.setBody(value);
    return part;
}

// A file name for the part's header: no quote or line break can end it early.
QByteArray DispositionName(const QString &path)
{
    // Only the last path element is sent: /tmp/a"b.txt becomes a_b.txt. A path ending in a slash
    // has no such element and gives "file".
    QByteArray name = QFileInfo(path).fileName().toUtf8();
    for (char &c : name)
        if (c == '"' || c == '\r' || c == '\n' || c == '\\')
            c = '_';
    return name.isEmpty() ? QByteArray("file") : name;
}

} // namespace

extern "C" {

void Qiniu_Global_Init(long)
{
    ++g_initCount;
}

void Qiniu_Global_Cleanup(void) {}

int Qiniu_Global_InitCount(void)
{
    return g_initCount.load();
}

// Leaves the buffers and texts untouched. They must already be zero, because the first upload
// frees whatever pointers it finds there.
void Qiniu_Client_InitMacAuth(Qiniu_Client *self, size_t bufferSize, const Qiniu_Mac *mac)
{
    if (self == nullptr)
        return;
    // The keys would sign management requests; an upload needs the token
    // only, so they are neither kept nor sent.
    self->hasMac = mac != nullptr && mac->accessKey != nullptr && mac->secretKey != nullptr;
    self->bufferSize = bufferSize;
}

void Qiniu_Client_Cleanup(Qiniu_Client *self)
{
    if (self == nullptr)
        return;
    std::free(self->respHeader.data);
    std::free(self->respBody.data);
    std::free(self->message);
    std::free(self->retHash);
    std::free(self->retKey);
    // With the pointers cleared, a second cleanup frees only nulls, which does nothing, and the
    // record can be used for another upload.
    self->respHeader = Qiniu_Buffer{nullptr, 0};
    self->respBody = Qiniu_Buffer{nullptr, 0};
    self->message = self->retHash = self->retKey = nullptr;
}

Qiniu_Error Qiniu_Io_PutFile(Qiniu_Client *self, Qiniu_Io_PutRet *ret, const char *uptoken,
                             const char *key, const char *localFile, const Qiniu_Io_PutExtra *)
{
    if (self == nullptr)
        return Qiniu_Error{-4, "no client"};
    // Cleared before the arguments are checked, so a refused call does not leave the previous
    // exchange's response to be read as its own.
    SetBuffer(self->respHeader, QByteArray());
    SetBuffer(self->respBody, QByteArray());
    if (ret == nullptr || uptoken == nullptr || key == nullptr || localFile == nullptr)
        return Fail(self, -4, "missing argument");

    const QUrl host(QString::fromUtf8(self->upHost != nullptr ? self->upHost : ""), QUrl::StrictMode);
    if (!host.isValid() || (host.scheme() != QLatin1String("http") && host.scheme() != QLatin1String("https"))
        || host.host().isEmpty())
        return Fail(self, -3, "no upload host (an http or https address) is set");

    const QString path = QFile::decodeName(localFile);
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        // The reason is copied out first because the next line deletes the file object that holds
        // it.
        const QByteArray reason = file->errorString().toUtf8();
        delete file;
        return Fail(self, -2, "cannot read the local file: " + reason);
    }

    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multi->append(TextPart("token", uptoken));
    multi->append(TextPart("key", key));
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"file\"; filename=\"" + DispositionName(path) + "\"");
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    filePart.setBodyDevice(file); // read as it is sent, never whole in memory
    file->setParent(multi);
    multi->append(filePart);

    QNetworkAccessManager manager;
    QNetworkRequest request(host);
    // This limits the time without progress, not the whole upload, so a large file may take longer
    // as long as data keeps moving. Negative values get the default as well as 0.
    request.setTransferTimeout(self->transferTimeoutMs > 0 ? self->transferTimeoutMs : kDefaultTransferTimeoutMs);
    QNetworkReply *reply = manager.post(request, multi);
    // Ownership forms a chain: the reply owns the multipart, which owns the file. Both must live
    // until the sending is over, and the single delete of the reply then frees all three.
    multi->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks the calling thread while events are still handled. A reply that has already finished
    // would not signal again, so entering the loop then would never return.
    if (!reply->isFinished())
        loop.exec();

    QByteArray headers;
    for (const auto &pair : reply->rawHeaderPairs())
        headers += pair.first + ": " + pair.second + "\r\n";
    SetBuffer(self->respHeader, headers);
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    SetBuffer(self->respBody, body);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Qiniu_Error result;
    // Without an HTTP status no server answer was received, so there is nothing in the body to
    // judge and Qt's own error text is used.
    if (!status.isValid() || status.toInt() <= 0) {
        result = Fail(self, -1, reply->errorString().toUtf8());
    } else if (status.toInt() != 200) {
        // Any status but 200 is a failure, 201 included. A body that is not a JSON object yields
        // an empty object, and the message then falls back to Qt's error text.
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        const QString error = object.value(QStringLiteral("error")).toString();
        result = Fail(self, status.toInt(), error.isEmpty() ? reply->errorString().toUtf8() : error.toUtf8());
    } else {
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        SetText(self->retKey, object.value(QStringLiteral("key")).toString().toUtf8());
        SetText(self->retHash, object.value(QStringLiteral("hash")).toString().toUtf8());
        // ret is written only on this path and points into the client record. Its texts last until
        // the next stored upload or the cleanup. Fields absent from the answer come back as empty
        // strings.
        ret->key = self->retKey != nullptr ? self->retKey : "";
        ret->hash = self->retHash != nullptr ? self->retHash : "";
        result = Fail(self, 200, "OK");
    }
    delete reply;
    return result;
}

const char *Qiniu_Buffer_CStr(Qiniu_Buffer *self)
{
    return self != nullptr && self->data != nullptr ? self->data : "";
}

} // extern "C"
