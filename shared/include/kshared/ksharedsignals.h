#ifndef KSHARED_KSHAREDSIGNALS_H
#define KSHARED_KSHAREDSIGNALS_H

#include "kshared/kshared_global.h"
#include "kshared/ksingleton.h"

#include <QObject>
#include <QString>

namespace KSHARED {

// Signals that cross library borders. Made on the GUI thread by its first
// user; the request jobs emit the token and download failures on their pool
// threads, so receivers there get them queued.
class KSHARED_EXPORT KSharedSignals : public QObject, public KSingleton<KSharedSignals>
{
    Q_OBJECT
    friend class KSingleton<KSharedSignals>;

signals:
    void signalMainFrameMoved();
    void signalMainTabFrameHide();
    void signalMainShow();
    void signalMainHide();
    void signalTokenFailure();
    void signalDownloadFail(const QString &message);

private:
    explicit KSharedSignals(QObject *parent = nullptr);
    ~KSharedSignals() override;
};

} // namespace KSHARED

extern template class KSHARED::KSingleton<KSHARED::KSharedSignals>;

#endif
