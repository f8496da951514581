/*
 * Runs one GET as a pool job: the constructor prepares the request, and run sends it, waits for
 * the reply and emits the bytes through signalFinished. A failed request ends there too, after
 * signalError, so receivers have to expect empty bytes. Call setSensitive before the job is
 * started, since run reads the flag without a lock.
 */
#include "kshared/krequestgetrannable.h"

#include "kshared/ksharedsignals.h"

#include "krequestcommon.h"
#include "krequestlog.h"

#include <QDebug>
#include <QNetworkAccessManager>

namespace KSHARED {

KRequestGetRannable::KRequestGetRannable(const QNetworkRequest &request)
    : m_request(request)
{
    RequestCommon::registerMetaTypes();
    (void)KSingleton<KSharedSignals>::_instance();
    RequestCommon::applyTransferTimeout(m_request);
    setAutoDelete(true);
}

KRequestGetRannable::~KRequestGetRannable() = default;

void KRequestGetRannable::setSensitive(bool sensitive)
{
    m_sensitive = sensitive;
}

void KRequestGetRannable::run()
{
    qInfo().noquote() << "get send " + RequestLog::urlForLog(m_request.url());

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(m_request);
    // Direct, because a queued signal would wait for the thread that created the job and be lost
    // if the pool deleted the job first.
    connect(reply, &QNetworkReply::errorOccurred, this, &KRequestGetRannable::signalError,
            Qt::DirectConnection);
    RequestCommon::waitFor(reply);

    // An aborted reply (time-out) is closed and has nothing to read.
    const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
    RequestCommon::broadcastTokenFailure(bytes);
    qDebug().noquote() << "get receive " << RequestLog::replyForLog(bytes, m_sensitive);

    emit signalFinished(bytes);
}

} // namespace KSHARED
