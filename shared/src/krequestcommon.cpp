/*
 * Serves the request jobs before, during and after an exchange: it registers the types their
 * signals carry, sets the time-out, waits for the reply, looks for a refused token and words a
 * failure for the user. Notices are passed to the GUI thread, since a job may run on another one.
 */
#include "krequestcommon.h"

#include "kshared/kmessagebox.h"
#include "kshared/krequesttimeout.h"
#include "kshared/ksharedsignals.h"

#include "jsonutil/cjson_getters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkRequest>

namespace KSHARED {
namespace RequestCommon {

void registerMetaTypes()
{
    // A static local is initialized once, even when several threads arrive together.
    static const int once = [] {
        qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
        return qRegisterMetaType<KMessageBoxRole>("KMessageBoxRole");
    }();
    (void)once;
}

void applyTransferTimeout(QNetworkRequest &request)
{
    // Zero is Qt's value for no time-out, so one set by the caller is kept.
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(RequestTransferTimeout());
}

void waitFor(QNetworkReply *reply)
{
    // A finished reply does not emit finished again, so the loop below would never end.
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Other events of this thread are handled during the wait, so the caller's objects may have
    // changed when it returns.
    loop.exec();
}

void broadcastTokenFailure(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    cJSON *root = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
    // The status is read into a bool so that the tree can be freed before any slot runs.
    const bool refused = cJSON_GetIntItem(root, "status") == 5;
    cJSON_Delete(root);
    if (refused)
        emit KSingleton<KSharedSignals>::_instance().signalTokenFailure();
}

QString failureText(QNetworkReply::NetworkError code, const QString &errorString)
{
    if (code == QNetworkReply::ContentNotFoundError)
        return QStringLiteral("服务端异常");
    // The job's transfer time-out ends the reply as cancelled; the network
    // layer's own words ("操作被取消") would blame the user.
    if (code == QNetworkReply::OperationCanceledError || code == QNetworkReply::TimeoutError)
        return QStringLiteral("服务器没有及时响应，请稍后重试");
    return errorString;
}

void showSharedNotice(KMessageBoxRole role, const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    // The application object outlives every job.
    QMetaObject::invokeMethod(
        app,
        [role, text] {
            // Runs on the application object's thread, with its own copies of the role and text.
            QMetaObject::invokeMethod(&KSingleton<KMessageBox>::_instance(), "infomation",
                                      Qt::AutoConnection, Q_ARG(KMessageBoxRole, role),
                                      Q_ARG(QString, text));
        },
        Qt::QueuedConnection);
}

} // namespace RequestCommon
} // namespace KSHARED
