#include "ksigninrequest.h"

#include "ksignin/ksignindlg.h"

#include "kshared/kfun.h"
#include "kshared/krequestgetrannable.h"

#include <QNetworkRequest>
#include <QThreadPool>

#include <memory>

namespace KSIGNIN {
namespace SignInRequest {

const QString kBadReplyText = QStringLiteral("服务端异常");

QUrl wizardUrl(const QString &step, const KSHARED::KFormFields &fields)
{
    const QString family = KSignInDlg::getOperType() == operType_Forget
                               ? QStringLiteral("findPwd")
                               : QStringLiteral("active");
    QUrl url(QStringLiteral("http://%1/anon/%2/%3").arg(KSHARED::GetServerAddr(), family, step),
             QUrl::TolerantMode);
    url.setQuery(KSHARED::FormText(fields), QUrl::StrictMode);
    return url;
}

void startGet(const QUrl &url, QObject *receiver, Done done)
{
    auto *job = new KSHARED::KRequestGetRannable(QNetworkRequest(url));
    // The error arrives before the body; both come queued, in order, on the
    // receiver's thread.
    auto error = std::make_shared<QNetworkReply::NetworkError>(QNetworkReply::NoError);
    QObject::connect(job, &KSHARED::KRequestGetRannable::signalError, receiver,
                     [error](QNetworkReply::NetworkError code) { *error = code; });
    QObject::connect(job, &KSHARED::KRequestGetRannable::signalFinished, receiver,
                     [error, done](const QByteArray &content) { done(content, *error); });
    QThreadPool::globalInstance()->start(job);
}

QString networkErrorText(QNetworkReply::NetworkError error)
{
    // Below 200 the request never got an answer (connection, proxy, time-out);
    // from 200 on the server answered with an HTTP error.
    if (int(error) < 200)
        return QStringLiteral("无法连接服务器，请检查服务地址");
    return kBadReplyText;
}

} // namespace SignInRequest
} // namespace KSIGNIN
