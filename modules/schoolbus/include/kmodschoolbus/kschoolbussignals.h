#ifndef KMODSCHOOLBUS_KSCHOOLBUSSIGNALS_H
#define KMODSCHOOLBUS_KSCHOOLBUSSIGNALS_H

#include "kmodschoolbus/kmodschoolbus_global.h"

#include "kshared/ksingleton.h"

#include <QObject>
#include <QString>

namespace KMODSCHOOLBUS {

// The module's signal toward the client shell: the bus camera grid asks for
// one camera to be shown full screen. Emitted on the GUI thread.
class KMODSCHOOLBUS_EXPORT KSchoolBusSignals : public QObject,
                                               public KSHARED::KSingleton<KSchoolBusSignals>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KSchoolBusSignals>;

signals:
    // nVideoVersion 2: an area or bus camera list. url: the list's address
    // template ("http://%1/..."); index: the camera's 1-based place in the
    // kindergarten's whole list; kid: the kindergarten id as text.
    void signalSingleVideoShowMax(int nVideoVersion, const QString &url, int index,
                                  const QString &kid);

private:
    explicit KSchoolBusSignals(QObject *parent);
    ~KSchoolBusSignals() override;
};

} // namespace KMODSCHOOLBUS

extern template class KSHARED::KSingleton<KMODSCHOOLBUS::KSchoolBusSignals>;

#endif
