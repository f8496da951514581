#ifndef KMODDATA_KDATAREQUEST_H
#define KMODDATA_KDATAREQUEST_H

#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

#include <QThreadPool>

namespace KMODDATA {

// "http://<server>/<path>".
inline QString DataUrl(const char *path)
{
    return QStringLiteral("http://%1/%2").arg(KSHARED::GetServerAddr(), QLatin1String(path));
}

// Posts the form text to the server's path on the global pool; the reply
// goes to member (a SLOT() text) of receiver.
inline void PostForm(const char *path, const QString &form, QObject *receiver, const char *member)
{
    auto *job = new KSHARED::KRequestPostRannable(DataUrl(path), form, QVariant());
    QObject::connect(job, SIGNAL(signalFinished(QByteArray)), receiver, member);
    QThreadPool::globalInstance()->start(job);
}

} // namespace KMODDATA

#endif
