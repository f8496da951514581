#ifndef KSHARED_KREQUESTGETRANNABLE_H
#define KSHARED_KREQUESTGETRANNABLE_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QRunnable>

namespace KSHARED {

// One GET of a request the caller built (no headers added), run on the
// global thread pool like KRequestPostRannable. It shows no message box on a
// network failure; a reply with "status" 5 broadcasts the token failure.
class KSHARED_EXPORT KRequestGetRannable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit KRequestGetRannable(const QNetworkRequest &request);
    ~KRequestGetRannable() override;

    // For a reply that carries a secret: its "result" is blanked in the log.
    void setSensitive(bool sensitive);

    void run() override;

signals:
    void signalFinished(const QByteArray &bytes);
    void signalError(QNetworkReply::NetworkError code);

private:
    QNetworkRequest m_request;
    bool m_sensitive = false;
};

} // namespace KSHARED

#endif
