#include "kshared/krequestdownloadrunnable.h"

#include "kshared/kfun.h"
#include "kshared/ksharedsignals.h"

#include "krequestcommon.h"
#include "krequestlog.h"

#include <cjson/cJSON.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>

namespace KSHARED {

namespace {

// The server's value begins "attachment; filename=", which is cut off whole.
const int kDispositionPrefixLength = 21;
// Names tried before giving up; far more exports of one name than anyone makes.
const int kMaxRepeatNames = 10000;

QString saveFailureText(const QString &path)
{
    return QStringLiteral("导出文件保存失败：%1").arg(path);
}

} // namespace

KRequestDownloadRunnable::KRequestDownloadRunnable(const QString &url, const QString &form,
                                                   const QString &fileName)
    : m_request(QUrl(url, QUrl::TolerantMode))
    , m_body(form.toLatin1())
    , m_fileName(fileName)
{
    RequestCommon::registerMetaTypes();
    // Made here, on the GUI thread, before a pool thread can emit on it.
    (void)KSingleton<KSharedSignals>::_instance();
    m_request.setRawHeader("Authorization", GetBearerToken().toLatin1());
    m_request.setRawHeader("App-Type", "web");
    // What the network layer would choose of its own accord, given here so
    // it does not warn about it.
    m_request.setHeader(QNetworkRequest::ContentTypeHeader,
                        QByteArray("application/x-www-form-urlencoded"));
    RequestCommon::applyTransferTimeout(m_request);
    setAutoDelete(true);
}

KRequestDownloadRunnable::~KRequestDownloadRunnable() = default;

QString KRequestDownloadRunnable::defaultFileName()
{
    return QStringLiteral("导出文件.xls");
}

QString KRequestDownloadRunnable::downloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString KRequestDownloadRunnable::bareFileName(const QString &name)
{
    // Either separator: the server names files for Windows clients too.
    QString bare = name;
    const int cut = qMax(bare.lastIndexOf(QLatin1Char('/')), bare.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        bare = bare.mid(cut + 1);
    if (bare.trimmed().isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();
    if (bare.contains(QChar(0)))
        return QString();
    return bare;
}

void KRequestDownloadRunnable::run()
{
    QNetworkAccessManager manager;
    // Only the address is logged: an export's form carries the service
    // password and the filters, which the log has no use for.
    const QString urlText = RequestLog::urlForLog(m_request.url());
    qInfo().noquote() << " post " + urlText;

    QNetworkReply *reply = manager.post(m_request, m_body);
    RequestCommon::waitFor(reply);

    KSharedSignals &signalHub = KSingleton<KSharedSignals>::_instance();
    const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
    RequestCommon::broadcastTokenFailure(bytes);

    if (reply->error() != QNetworkReply::NoError) {
        // The error text may repeat the address with its query.
        const QString reason = RequestCommon::failureText(reply->error(), reply->errorString())
                                   .replace(m_request.url().toString(), urlText);
        qInfo().noquote() << " 下载失败 " << int(reply->error()) << " " + reason;
        // A refusal sent with an error status is reported by isSuccess with
        // the server's own message; anything else with the network's reason.
        if (bytes.isEmpty() || isSuccess(bytes))
            emit signalHub.signalDownloadFail(reason);
        reply->deleteLater();
        return;
    }

    if (bytes.isEmpty()) {
        qDebug() << " 下载失败";
        emit signalHub.signalDownloadFail(QStringLiteral("导出失败：服务端没有返回文件"));
        reply->deleteLater();
        return;
    }
    if (!isSuccess(bytes)) {
        reply->deleteLater();
        return;
    }

    QString reason;
    const QString path = saveExclusively(getDownloadFileName(m_fileName, reply), bytes, reason);
    reply->deleteLater();
    if (path.isEmpty()) {
        qWarning().noquote() << " 下载失败 " + reason;
        emit signalHub.signalDownloadFail(reason);
        return;
    }
    qInfo().noquote() << " 下载完成 " + path;
    emit signalExportBack(path);
}

bool KRequestDownloadRunnable::isSuccess(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    cJSON *root = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
    if (root == nullptr || !cJSON_IsObject(root)) {
        cJSON_Delete(root);
        return true;
    }
    const cJSON *status = cJSON_GetObjectItem(root, "status");
    if (cJSON_IsNumber(status) && status->valueint == 0 && status->valuedouble == 0.0) {
        cJSON_Delete(root);
        return true;
    }
    const cJSON *message = cJSON_GetObjectItem(root, "message");
    const QString text = cJSON_IsString(message) ? QString::fromUtf8(message->valuestring) : QString();
    cJSON_Delete(root);
    qDebug() << " 下载失败";
    emit KSingleton<KSharedSignals>::_instance().signalDownloadFail(text);
    return false;
}

QString KRequestDownloadRunnable::getDownloadFileName(const QString &fileName, QNetworkReply *reply)
{
    QString name = bareFileName(fileName);
    if (fileName.isEmpty() && reply->hasRawHeader("Content-disposition")) {
        const QByteArray value = reply->rawHeader("Content-disposition");
        name = bareFileName(QString::fromLocal8Bit(value.mid(kDispositionPrefixLength)));
    }
    if (name.isEmpty())
        name = defaultFileName();
    // Joined by hand: QDir::filePath takes a name starting with ":" for a
    // resource path and would drop the folder.
    return downloadFolder() + QLatin1Char('/') + name;
}

QString KRequestDownloadRunnable::skipRepeatName(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString fileName = info.fileName();
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);

    for (int counter = 0; counter < kMaxRepeatNames; ++counter) {
        const QString tail = counter == 0 ? QString() : QStringLiteral("(%1)").arg(counter);
        QString candidate = base + tail;
        if (!suffix.isEmpty())
            candidate += QLatin1Char('.') + suffix;
        const QString candidatePath = folder + QLatin1Char('/') + candidate;
        if (!QFileInfo::exists(candidatePath))
            return candidatePath;
    }
    return QString();
}

QString KRequestDownloadRunnable::saveExclusively(const QString &path, const QByteArray &bytes,
                                                  QString &reason)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("无法创建下载文件夹：%1").arg(folder);
        return QString();
    }
    for (int attempt = 0; attempt < kMaxRepeatNames; ++attempt) {
        const QString candidate = skipRepeatName(path);
        if (candidate.isEmpty())
            break;
        QFile file(candidate);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Taken since the name was chosen: the next round picks the next
            // free name.
            if (QFileInfo::exists(candidate))
                continue;
            reason = saveFailureText(candidate) + QLatin1Char(' ') + file.errorString();
            return QString();
        }
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            reason = saveFailureText(candidate) + QLatin1Char(' ') + file.errorString();
            file.remove();
            return QString();
        }
        return candidate;
    }
    reason = saveFailureText(path);
    return QString();
}

} // namespace KSHARED
