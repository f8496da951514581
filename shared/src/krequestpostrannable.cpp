/*
 * Sends one form POST as a pool job and hands the reply's bytes to signalFinished. The
 * constructors fix the request, the body and the log number; run posts, waits, logs with secrets
 * masked, checks the bytes for a token failure and emits. An error does not cut this short:
 * signalError and a shared notice report it, and signalFinished still follows with whatever body
 * came, possibly none.
 */
#include "kshared/krequestpostrannable.h"

#include "kshared/kfun.h"
#include "kshared/ksharedsignals.h"

#include "krequestcommon.h"
#include "krequestlog.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QUrl>

#include <atomic>

namespace KSHARED {

namespace {

// Numbers the POST jobs in the log, from 1.
std::atomic<int> g_requestCounter{1};

const char kFormContentType[] = "application/x-www-form-urlencoded";
const char kFormContentTypeUtf8[] = "application/x-www-form-urlencoded;charset=utf-8";

} // namespace

// The form has to arrive percent-encoded, as toLatin1 cannot keep characters outside Latin-1.
KRequestPostRannable::KRequestPostRannable(const QString &url, const QString &form,
                                           QVariant parameter)
    : m_request(QUrl(url, QUrl::TolerantMode))
    , m_body(form.toLatin1())
    , m_parameter(std::move(parameter))
    , m_sequence(g_requestCounter.fetch_add(1))
{
    RequestCommon::registerMetaTypes();
    // Made here, on the GUI thread, before a pool thread can emit on it.
    (void)KSingleton<KSharedSignals>::_instance();
    // Read when the job is created, so a job that waits in the pool is sent with the token of that
    // moment.
    m_request.setRawHeader("Authorization", GetBearerToken().toLatin1());
    m_request.setRawHeader("App-Type", "web");
    m_request.setRawHeader("Web-Type", "web-tondel");
    m_request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kFormContentTypeUtf8));
    RequestCommon::applyTransferTimeout(m_request);
    setAutoDelete(true);
}

// Keeps the caller's own headers except the content type, which is overwritten, and adds no
// authorisation. The parameter stays an invalid QVariant.
KRequestPostRannable::KRequestPostRannable(const QNetworkRequest &request, const QString &form)
    : m_request(request)
    , m_body(form.toLatin1())
    , m_sequence(g_requestCounter.fetch_add(1))
{
    RequestCommon::registerMetaTypes();
    (void)KSingleton<KSharedSignals>::_instance();
    m_request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(kFormContentType));
    RequestCommon::applyTransferTimeout(m_request);
    setAutoDelete(true);
}

KRequestPostRannable::~KRequestPostRannable() = default;

// Refers into the job itself, so the reference ends with the job, which the pool deletes after
// run.
QVariant &KRequestPostRannable::parameter()
{
    return m_parameter;
}

void KRequestPostRannable::setSensitive(bool sensitive)
{
    m_sensitive = sensitive;
}

void KRequestPostRannable::run()
{
    QNetworkAccessManager manager;
    const QString urlText = RequestLog::urlForLog(m_request.url());
    qInfo().noquote() << m_sequence << "post send " + urlText
                      << QString::fromLatin1(RequestLog::blankPasswordFields(m_body));

    QNetworkReply *reply = manager.post(m_request, m_body);
    // Direct, so that signalError is emitted during the wait and not queued to the thread that
    // created the job.
    connect(reply, &QNetworkReply::errorOccurred, this, &KRequestPostRannable::signalError,
            Qt::DirectConnection);
    RequestCommon::waitFor(reply);

    if (reply->error() != QNetworkReply::NoError) {
        QString errorText = reply->errorString();
        // The error text may repeat the address with its query.
        const QString logText =
            QString(errorText).replace(m_request.url().toString(), urlText);
        qInfo().noquote() << " post end " << int(reply->error()) << " " + logText;
        RequestCommon::showSharedNotice(KMessageBox_Message,
                                        RequestCommon::failureText(reply->error(), errorText));
    }

    // An aborted reply (time-out) is closed and has nothing to read.
    const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
    qInfo().noquote() << m_sequence << "post receive "
                      << RequestLog::replyForLog(bytes, m_sensitive);
    RequestCommon::broadcastTokenFailure(bytes);

    emit signalFinished(bytes);
}

} // namespace KSHARED
