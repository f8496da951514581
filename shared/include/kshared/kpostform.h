#ifndef KSHARED_KPOSTFORM_H
#define KSHARED_KPOSTFORM_H

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

namespace KSHARED {

// One authorised form POST to `url` on the global thread pool. The reply
// bytes reach `onReply` on the receiver's thread; the connection ends with
// the receiver, so a page that is gone gets nothing. Returns the form text
// sent.
template <class F>
QString PostFormTo(QObject *receiver, const QString &url, const KFormFields &form, F onReply)
{
    const QString body = FormText(form);
    auto *job = new KRequestPostRannable(url, body);
    QObject::connect(job, &KRequestPostRannable::signalFinished, receiver, onReply);
    QThreadPool::globalInstance()->start(job);
    return body;
}

// The same to "http://<server>/<path>".
template <class F>
QString PostForm(QObject *receiver, const QString &path, const KFormFields &form, F onReply)
{
    return PostFormTo(receiver, QStringLiteral("http://%1/%2").arg(GetServerAddr(), path), form,
                      onReply);
}

} // namespace KSHARED

#endif
