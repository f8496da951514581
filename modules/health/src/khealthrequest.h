#ifndef KMODHEALTH_KHEALTHREQUEST_H
#define KMODHEALTH_KHEALTHREQUEST_H

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

#include <QDebug>
#include <QThreadPool>

namespace KMODHEALTH {

// "http://<server>/<path>".
inline QString HealthUrl(const char *path)
{
    return QStringLiteral("http://%1/%2").arg(KSHARED::GetServerAddr(), QLatin1String(path));
}

// Posts the form text to the server's path on the global pool; the reply
// reaches onReply on receiver's thread (and never after receiver is gone).
template <class F>
void PostHealthForm(const char *path, const QString &form, QObject *receiver, F onReply)
{
    auto *job = new KSHARED::KRequestPostRannable(HealthUrl(path), form, QVariant());
    QObject::connect(job, &KSHARED::KRequestPostRannable::signalFinished, receiver, onReply);
    QThreadPool::globalInstance()->start(job);
}

// Requests of one kind are numbered; a reply is applied only while it
// answers the latest one, so a slow reply to an earlier search or
// kindergarten choice never overwrites a newer one.
class KHealthRequestCounter
{
public:
    // Makes a new request the latest and returns its number.
    quint64 next() { return ++m_latest; }
    bool isLatest(quint64 request) const { return request == m_latest; }

private:
    quint64 m_latest = 0;
};

// Posts a request of counter's kind; its reply reaches apply only while no
// later request of that kind has been made, else the drop is logged.
template <class F>
void PostLatest(const char *path, const QString &form, QObject *receiver, KHealthRequestCounter *counter,
                const char *dropped, F apply)
{
    const quint64 request = counter->next();
    PostHealthForm(path, form, receiver, [counter, request, dropped, apply](const QByteArray &bytes) {
        if (counter->isLatest(request))
            apply(bytes);
        else
            qDebug() << dropped;
    });
}

} // namespace KMODHEALTH

#endif
