#ifndef KMODMONITOR_KMONITORSIGNALS_H
#define KMODMONITOR_KMONITORSIGNALS_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/ksingleton.h"

#include <QObject>
#include <QString>

namespace KMODMONITOR {

// The module's signal toward the client shell: a wall asks for one camera
// to be shown full screen. The shell connects it directly (GUI thread).
class KMODMONITOR_EXPORT KMonitorSignals : public QObject,
                                           public KSHARED::KSingleton<KMonitorSignals>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KMonitorSignals>;

signals:
    // nVideoVersion 1: a kindergarten camera list. url: the wall's list
    // address template ("http://%1/..."); index: the camera's 1-based place
    // in the whole list; kid: the kindergarten id of that list.
    void signalSingleVideoShowMax(int nVideoVersion, const QString &url, int index,
                                  const QString &kid);

private:
    explicit KMonitorSignals(QObject *parent);
    ~KMonitorSignals() override;
};

} // namespace KMODMONITOR

extern template class KSHARED::KSingleton<KMODMONITOR::KMonitorSignals>;

#endif
