#ifndef KSHARED_KREQUESTPOSTRANNABLE_H
#define KSHARED_KREQUESTPOSTRANNABLE_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVariant>

namespace KSHARED {

// One form POST to the platform server, run on the global thread pool.
//
// Create it on the GUI thread, connect signalFinished, start it with
// QThreadPool::globalInstance()->start() and touch it no more: it deletes
// itself after run(). The form text is sent as given (build it with
// FormText); a character outside Latin-1 goes out as "?". A network failure
// shows the shared message box ("服务端异常" for HTTP 404, else the network
// error text); signalFinished comes for every exchange, after a failure with
// what was received (usually nothing). A reply with "status" 5 broadcasts
// KSharedSignals::signalTokenFailure().
//
// To read parameter() back through sender() in a slot, connect that slot
// with Qt::BlockingQueuedConnection: with a queued connection the job may be
// gone by the time the slot runs.
class KSHARED_EXPORT KRequestPostRannable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    // An authorised POST: "Authorization" (the bearer token as it is now),
    // "App-Type", "Web-Type" and the form content type with its charset.
    KRequestPostRannable(const QString &url, const QString &form, QVariant parameter = QVariant());
    // A POST of a request the caller built; adds only the plain form content
    // type (the sign-in request).
    KRequestPostRannable(const QNetworkRequest &request, const QString &form);
    ~KRequestPostRannable() override;

    QVariant &parameter();

    // For a reply that carries a secret (the sign-in token): its "result"
    // is blanked in the log.
    void setSensitive(bool sensitive);

    void run() override;

signals:
    void signalFinished(const QByteArray &bytes);
    void signalError(QNetworkReply::NetworkError code);

private:
    QNetworkRequest m_request;
    QByteArray m_body;
    QVariant m_parameter;
    int m_sequence = 0;
    bool m_sensitive = false;
};

} // namespace KSHARED

#endif
