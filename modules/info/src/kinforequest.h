#ifndef KMODINFO_KINFOREQUEST_H
#define KMODINFO_KINFOREQUEST_H

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

#include <QThreadPool>

namespace KMODINFO {

// "http://<server>/<path>".
inline QString InfoUrl(const char *path)
{
    return QStringLiteral("http://%1/%2").arg(KSHARED::GetServerAddr(), QLatin1String(path));
}

// Posts the fields, fully encoded, to the server's path on the global pool;
// the reply goes to member (a SLOT() text) of receiver.
inline void PostForm(const char *path, const KSHARED::KFormFields &fields, QObject *receiver,
                     const char *member)
{
    auto *job = new KSHARED::KRequestPostRannable(InfoUrl(path), KSHARED::FormText(fields), QVariant());
    QObject::connect(job, SIGNAL(signalFinished(QByteArray)), receiver, member);
    QThreadPool::globalInstance()->start(job);
}

// The same with the reply handed to a function run on receiver's thread, for
// a reply that must stay bound to what asked for it.
template <class F>
void PostFormTo(const char *path, const KSHARED::KFormFields &fields, QObject *receiver, F onReply)
{
    auto *job = new KSHARED::KRequestPostRannable(InfoUrl(path), KSHARED::FormText(fields), QVariant());
    QObject::connect(job, &KSHARED::KRequestPostRannable::signalFinished, receiver, onReply);
    QThreadPool::globalInstance()->start(job);
}

inline QString Num(int value)
{
    return QString::number(value);
}

} // namespace KMODINFO

#endif
