#ifndef KSHARED_KPOSTFORM_H
#define KSHARED_KPOSTFORM_H

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestguard.h"
#include "kshared/krequestpostrannable.h"
#include "kshared/kshared_global.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <type_traits>

namespace KSHARED {

// "http://<server>/<path>" with the server address as it is now.
KSHARED_EXPORT QString ServerUrl(const QString &path);

namespace detail {
// The receiver's slot named by a SLOT() text, called with the reply bytes;
// a slot the receiver lacks is logged at once and never called.
KSHARED_EXPORT std::function<void(const QByteArray &)> SlotCaller(QObject *receiver, const char *member);
KSHARED_EXPORT void LogDroppedReply(const QString &url);
// Logs a request that must wait for a free request thread: its "post send"
// comes only once one of those running has its reply or timed out.
KSHARED_EXPORT void LogWaitingRequest(const QString &url);
} // namespace detail

// The one way a page asks the platform server: an authorised POST of the
// fully encoded form to `url` on the global thread pool. The reply bytes
// reach `onReply` (a function, or a SLOT() text of the receiver) on the
// receiver's thread; the connection ends with the receiver, so a page that
// is gone gets nothing.
//
// With a guard, the request takes the guard's next ticket and its reply is
// applied only while that ticket is still the guard's latest: a page passes
// the same guard for every request that replaces the one before (a new
// search, page, filter or refresh), and a reply to a replaced request is
// dropped with a log line naming its address.
template <class F>
KRequestTicket PostFormTo(QObject *receiver, const QString &url, const KFormFields &form, F onReply,
                          KRequestGuard *guard = nullptr)
{
    const KRequestTicket ticket = guard ? guard->issue() : KRequestTicket();
    std::function<void(const QByteArray &)> apply;
    if constexpr (std::is_convertible_v<F, const char *>)
        apply = detail::SlotCaller(receiver, onReply);
    else
        apply = std::move(onReply);
    auto *job = new KRequestPostRannable(url, FormText(form));
    QObject::connect(job, &KRequestPostRannable::signalFinished, receiver,
                     [ticket, apply, url](const QByteArray &bytes) {
                         if (!ticket.isCurrent())
                             detail::LogDroppedReply(url);
                         else if (apply)
                             apply(bytes);
                     });
    detail::LogWaitingRequest(url);
    QThreadPool::globalInstance()->start(job);
    return ticket;
}

// The same to "http://<server>/<path>".
template <class F>
KRequestTicket PostForm(QObject *receiver, const QString &path, const KFormFields &form, F onReply,
                        KRequestGuard *guard = nullptr)
{
    return PostFormTo(receiver, ServerUrl(path), form, std::move(onReply), guard);
}

} // namespace KSHARED

#endif
