#ifndef KSHARED_KREQUESTUPLOADFILERUNNABLE_H
#define KSHARED_KREQUESTUPLOADFILERUNNABLE_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <functional>

namespace KSHARED {

// Uploads one local file to the platform's object storage, on the global
// thread pool: asks the server for an upload token, stores the file under
// "/upload/velkoControlPlatform/<yyyyMMddhhmmss>/<file name>" and reports the
// stored object's key and hash.
//
// Create it (on any thread), connect the two signals, start it with
// QThreadPool::globalInstance()->start(); it deletes itself after run(). Both
// signals come from the pool thread and carry the local path first.
//
// The storage settings are "uploadHost" (an http or https address), and
// optionally "accessKey" and "secretKey", of "storage.ini" in the current
// directory (beside "server.ini"). Without an upload host the job fails at
// once. The token and the keys never reach the log or a signal.
class KSHARED_EXPORT KRequestUploadFileRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit KRequestUploadFileRunnable(const QString &filePath, QObject *parent = nullptr);
    ~KRequestUploadFileRunnable() override;

    void run() override;

    // The clock behind object keys; an empty function restores the local
    // time. For tests.
    static void setClock(std::function<QDateTime()> clock);

signals:
    void signalUploadSuccess(const QString &filePath, const QString &key, const QString &hash);
    void signalUploadFailure(const QString &filePath);

private:
    QString getToken();
    QString analysisToken(const QByteArray &bytes);
    static void initSdk();
    static void releaseSdk();

    QString m_filePath;
};

} // namespace KSHARED

#endif
