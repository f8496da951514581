#ifndef KMODHEALTH_KHEALTHREQUEST_H
#define KMODHEALTH_KHEALTHREQUEST_H

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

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

} // namespace KMODHEALTH

#endif
