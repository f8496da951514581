#ifndef KCLIENT_KCLIENTSIGNALS_H
#define KCLIENT_KCLIENTSIGNALS_H

#include "kshared/ksingleton.h"

#include <QObject>

namespace KCLIENT {

// Client-wide hub: anything that wants the client to sign in again emits
// signalRestartApp(); the main window answers with a restart.
class KClientSignals : public QObject, public KSHARED::KSingleton<KClientSignals>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KClientSignals>;

signals:
    void signalRestartApp();

private:
    explicit KClientSignals(QObject *parent);
    ~KClientSignals() override;
};

} // namespace KCLIENT

extern template class KSHARED::KSingleton<KCLIENT::KClientSignals>;

#endif
