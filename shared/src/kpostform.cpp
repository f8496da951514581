/*
 * Supports form posts with the server URL, the delivery of a reply to a slot named by a SLOT()
 * text, and log lines for dropped and waiting requests.
 */
#include "kshared/kpostform.h"

#include "krequestlog.h"

#include <QDebug>
#include <QMetaMethod>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace KSHARED {

QString ServerUrl(const QString &path)
{
    // The slash is added here, so the path comes without a leading one.
    return QStringLiteral("http://%1/%2").arg(GetServerAddr(), path);
}

namespace detail {

std::function<void(const QByteArray &)> SlotCaller(QObject *receiver, const char *member)
{
    // SLOT() texts start with a code digit before the signature.
    const char *signature = member && *member ? member + 1 : "";
    // Normalizing lets "slotBack(const QByteArray &)" match the stored "slotBack(QByteArray)".
    const int index = receiver->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature));
    if (index < 0) {
        qWarning() << "no reply slot" << signature << "in" << receiver->metaObject()->className();
        // The returned function is empty, and calling it would throw, so it has to be tested
        // first.
        return {};
    }
    const QMetaMethod method = receiver->metaObject()->method(index);
    // Becomes null when the receiver is deleted, so a late reply is ignored. The direct call runs
    // the slot on the thread that calls the function.
    QPointer<QObject> target(receiver);
    return [target, method](const QByteArray &bytes) {
        if (target)
            method.invoke(target.data(), Qt::DirectConnection, Q_ARG(QByteArray, bytes));
    };
}

void LogDroppedReply(const QString &url)
{
    qDebug().noquote() << "reply to a replaced request dropped:" << RequestLog::urlForLog(QUrl(url));
}

void LogWaitingRequest(const QString &url)
{
    // This only logs; the request is neither delayed nor refused here.
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->activeThreadCount() >= pool->maxThreadCount())
        qInfo().noquote() << "request waits for a free request thread (" << pool->activeThreadCount()
                          << "busy):" << QUrl(url).path();
}

} // namespace detail

} // namespace KSHARED
