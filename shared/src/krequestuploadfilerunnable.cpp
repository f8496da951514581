/*
 * Uploads one local file to Qiniu storage as a pool job. run reads the storage settings, fetches
 * an upload token from the program's server, builds a time-stamped key and passes the file to the
 * SDK. Each of its paths ends in one signal, signalUploadSuccess or signalUploadFailure. The SDK
 * set-up and the clock are shared by all jobs, each behind its own mutex; the constructor makes
 * sure the SDK is set up.
 */
#include "kshared/krequestuploadfilerunnable.h"

#include "kshared/kcodepage.h"
#include "kshared/kfun.h"
#include "kshared/kreplyenvelope.h"

#include "krequestcommon.h"
#include "kshared/krequesttimeout.h"

#include <qiniu/qiniu.h>

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

namespace KSHARED {

namespace {

const char kKeyPrefix[] = "/upload/velkoControlPlatform/";
const char kStorageIni[] = "storage.ini";

// Jobs may be created on several threads at once: the set-up runs once.
QMutex g_sdkMutex;
bool g_sdkInitialised = false;

QMutex g_clockMutex;
std::function<QDateTime()> g_clock;

// The clock is called with g_clockMutex held, so it must not call setClock itself: the mutex is
// not recursive and the thread would lock up.
QDateTime Now()
{
    QMutexLocker lock(&g_clockMutex);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

struct StorageSettings {
    QByteArray uploadHost;
    QByteArray accessKey;
    QByteArray secretKey;
};

// The file name is relative, so the file is looked for in the process's working directory. Missing
// entries come back as empty arrays, and a value of blanks counts as missing after trimming.
StorageSettings ReadStorageSettings()
{
    QSettings ini(QString::fromLatin1(kStorageIni), QSettings::IniFormat);
    return {ini.value(QStringLiteral("uploadHost")).toString().trimmed().toUtf8(),
            ini.value(QStringLiteral("accessKey")).toString().trimmed().toUtf8(),
            ini.value(QStringLiteral("secretKey")).toString().trimmed().toUtf8()};
}

} // namespace

// The parent is ignored: the pool deletes the job after run, so no QObject may own it as well.
KRequestUploadFileRunnable::KRequestUploadFileRunnable(const QString &filePath, QObject *)
    : m_filePath(filePath)
{
    setAutoDelete(true);
    initSdk();
}

KRequestUploadFileRunnable::~KRequestUploadFileRunnable() = default;

// Applies to every job in the process; an empty function brings back the system time.
void KRequestUploadFileRunnable::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_clock = std::move(clock);
}

void KRequestUploadFileRunnable::initSdk()
{
    QMutexLocker lock(&g_sdkMutex);
    if (!g_sdkInitialised) {
        Qiniu_Global_Init(-1);
        g_sdkInitialised = true;
    }
}

// For use once no upload is running, since the clean-up is global to the SDK. A job constructed
// later sets the SDK up again.
void KRequestUploadFileRunnable::releaseSdk()
{
    QMutexLocker lock(&g_sdkMutex);
    if (g_sdkInitialised) {
        Qiniu_Global_Cleanup();
        g_sdkInitialised = false;
    }
}

// Blocks until the server answers or the time-out strikes. A network error is only logged here;
// the bytes are parsed regardless, and an unusable body comes out as an empty token, which run
// treats as failure.
QString KRequestUploadFileRunnable::getToken()
{
    // An anonymous path: no authorisation, nothing of the client's own but
    // the form type Qt would pick anyway.
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/anon/qiniu/ajaxGetToken").arg(GetServerAddr())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    RequestCommon::applyTransferTimeout(request);
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(request, QByteArray());
    RequestCommon::waitFor(reply);
    const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
    if (reply->error() != QNetworkReply::NoError)
        qDebug().noquote() << "upload token request failed:" << reply->errorString();
    delete reply;
    return analysisToken(bytes);
}

QString KRequestUploadFileRunnable::analysisToken(const QByteArray &bytes)
{
    const KReplyEnvelope envelope(bytes);
    if (envelope.status() == KReplyEnvelope::StatusSuccess)
        return envelope.resultString();
    // Only JSON with a negative status has its messages logged. Any other unsuccessful reply gives
    // the empty string without a log line.
    if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
    return QString();
}

void KRequestUploadFileRunnable::run()
{
    const StorageSettings settings = ReadStorageSettings();
    // Checked before the token is fetched, so a missing host costs no request.
    if (settings.uploadHost.isEmpty()) {
        qWarning().noquote() << "upload of" << m_filePath << "not possible: \"uploadHost\" is not set in"
                             << kStorageIni;
        emit signalUploadFailure(m_filePath);
        return;
    }

    const QString token = getToken();
    if (token.isEmpty()) {
        emit signalUploadFailure(m_filePath);
        return;
    }

    const QString name = QFileInfo(m_filePath).fileName();
    // The time stamp acts as a folder and keeps files of one name from different seconds apart:
    // a.txt sent at 14:07:09 gets a key ending in "140709/a.txt". Only the file's name goes in,
    // not its local folder.
    const std::wstring wideKey = (QString::fromLatin1(kKeyPrefix) + Now().toString(QStringLiteral("yyyyMMddhhmmss"))
                                  + QLatin1Char('/') + name)
                                     .toStdWString();
    const std::string key = WideToUtf8(wideKey);

    Qiniu_Client client = {};
    // The keys are optional: the token alone authorises an upload.
    Qiniu_Mac mac = {settings.accessKey.constData(), settings.secretKey.constData()};
    // One key without the other is of no use, so the SDK gets either both or a null pointer.
    const bool haveKeys = !settings.accessKey.isEmpty() && !settings.secretKey.isEmpty();
    Qiniu_Client_InitMacAuth(&client, 1024, haveKeys ? &mac : nullptr);
    // The client stores the bare pointer, so settings has to stay alive and unchanged until the
    // upload is over.
    client.upHost = settings.uploadHost.constData();
    client.transferTimeoutMs = RequestTransferTimeout();

    qDebug().noquote() << " " + m_filePath;
    const std::string localPath = WideToAnsi(m_filePath.toStdWString());
    const QByteArray tokenUtf8 = token.toUtf8();
    Qiniu_Io_PutRet putRet = {};
    Qiniu_Io_PutExtra extra = {};
    const Qiniu_Error error =
        Qiniu_Io_PutFile(&client, &putRet, tokenUtf8.constData(), key.c_str(), localPath.c_str(), &extra);

    if (error.code == 200) {
        // Copied into QStrings before Qiniu_Client_Cleanup frees the client's buffers, so the
        // signal carries its own data. The failure path below likewise reads the response buffers
        // before its clean-up.
        const QString storedKey = QString::fromUtf8(putRet.key);
        const QString hash = QString::fromUtf8(putRet.hash);
        qDebug().noquote() << QString::asprintf("upload file %s success.\n", key.c_str());
        qDebug().noquote() << QString::asprintf("key:\t%s\n", putRet.key);
        qDebug().noquote() << QString::asprintf("hash:\t%s\n", putRet.hash);
        Qiniu_Client_Cleanup(&client);
        emit signalUploadSuccess(m_filePath, storedKey, hash);
        return;
    }
    qDebug().noquote() << QString::asprintf("upload file %s error.\n", key.c_str());
    qDebug().noquote() << QString::asprintf("\nerror code: %d, message: %s\n", error.code, error.message);
    qDebug().noquote() << QString::asprintf("response header:\n%s", Qiniu_Buffer_CStr(&client.respHeader));
    qDebug().noquote() << QString::asprintf("response body:\n%s", Qiniu_Buffer_CStr(&client.respBody));
    qDebug().noquote() << "\n";
    Qiniu_Client_Cleanup(&client);
    emit signalUploadFailure(m_filePath);
}

} // namespace KSHARED
