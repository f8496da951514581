#ifndef KMODBASE_KMODMGRSIGNALS_H
#define KMODBASE_KMODMGRSIGNALS_H

#include "kmodbase/kmodbase_global.h"

#include "kshared/ksingleton.h"

#include <QObject>
#include <QString>

namespace KMODBASE {

// The hub through which module and tab selections reach the main window.
// Connections are direct on the GUI thread, so the receiver has switched
// pages before the emitting call returns.
class KMODBASE_EXPORT KModMgrSignals : public QObject, public KSHARED::KSingleton<KModMgrSignals>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KModMgrSignals>;

signals:
    // Forwarded by the module manager from the module buttons.
    void signalItemSelectedChanged(const QString &newItemName, const QString &oldItemName);
    // Emitted by a module's tab manager with the tab key on every selection.
    void signalTabSelectedChanged(const QString &tabName);

private:
    explicit KModMgrSignals(QObject *parent = nullptr);
    ~KModMgrSignals() override;
};

} // namespace KMODBASE

extern template class KSHARED::KSingleton<KMODBASE::KModMgrSignals>;

#endif
