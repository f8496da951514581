#ifndef KSIGNIN_KSIGNINREQUEST_H
#define KSIGNIN_KSIGNINREQUEST_H

// The wizard's requests: GETs of "http://<server>/anon/active/<step>" or
// ".../anon/findPwd/<step>" with the form fields as a fully encoded query,
// sent without any authorisation header.

#include "kshared/kformtext.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace KSIGNIN {
namespace SignInRequest {

// The URL of a wizard step for the current flow, with its query.
QUrl wizardUrl(const QString &step, const KSHARED::KFormFields &fields);

// Starts the GET on the global thread pool. done runs on the receiver's
// thread with the reply body and the network error of the exchange (NoError
// when the server answered).
using Done = std::function<void(const QByteArray &content, QNetworkReply::NetworkError error)>;
void startGet(const QUrl &url, QObject *receiver, Done done);

// What the user is told when the server's answer is not a reply envelope.
extern const QString kBadReplyText;

// What the user is told when a request did not reach the server's answer.
QString networkErrorText(QNetworkReply::NetworkError error);

} // namespace SignInRequest
} // namespace KSIGNIN

#endif
