#ifndef KMODATTENDANCE_KATTENDANCEREQUEST_H
#define KMODATTENDANCE_KATTENDANCEREQUEST_H

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/krequestpostrannable.h"

#include <QThreadPool>

namespace MODATTENDANCE {

// The server address of the platform server with a path after it.
inline QString AttendUrl(const char *path)
{
    return QLatin1String("http://") + KSHARED::GetServerAddr() + QLatin1Char('/') + QLatin1String(path);
}

// Sends a page's request on the global pool; its reply reaches member (a
// SLOT() text) of page on the GUI thread, or nothing once page is gone.
inline void SendAttendForm(const char *path, const KSHARED::KFormFields &form, QObject *page,
                           const char *member)
{
    auto *runnable = new KSHARED::KRequestPostRannable(AttendUrl(path), KSHARED::FormText(form), QVariant());
    QObject::connect(runnable, SIGNAL(signalFinished(QByteArray)), page, member);
    QThreadPool::globalInstance()->start(runnable);
}

inline QPair<QString, QString> Field(const char *name, int value)
{
    return {QLatin1String(name), QString::number(value)};
}

inline QPair<QString, QString> Field(const char *name, const QString &value)
{
    return {QLatin1String(name), value};
}

} // namespace MODATTENDANCE

#endif
