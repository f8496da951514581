#ifndef KSHARED_KREQUESTCOMMON_H
#define KSHARED_KREQUESTCOMMON_H

// Pieces the request jobs share.

#include "kshared/kmessageboxrole.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

class QNetworkRequest;

namespace KSHARED {
namespace RequestCommon {

// Registers QNetworkReply::NetworkError for queued delivery of signalError.
void registerMetaTypes();
// Sets the job's inactivity time-out on a request unless its caller did.
void applyTransferTimeout(QNetworkRequest &request);
// Waits in a local event loop on the calling thread until the reply finishes.
void waitFor(QNetworkReply *reply);
// Emits KSharedSignals::signalTokenFailure() when the bytes are a JSON
// envelope with "status" 5.
void broadcastTokenFailure(const QByteArray &bytes);
// The text the user sees for a failed exchange: "服务端异常" for a missing
// resource, a server that did not answer in time said so, else the network
// layer's text.
QString failureText(QNetworkReply::NetworkError code, const QString &errorString);
// From any thread: shows the shared notice on the GUI thread. Only the role
// and the text travel, so the job may be gone when the notice shows.
void showSharedNotice(KMessageBoxRole role, const QString &text);

} // namespace RequestCommon
} // namespace KSHARED

#endif
