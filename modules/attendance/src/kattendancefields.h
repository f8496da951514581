/*
 * Builds the name and value pairs that make up a form request; numbers are written as decimal
 * text, so 7 becomes "7".
 */
#ifndef KMODATTENDANCE_KATTENDANCEFIELDS_H
#define KMODATTENDANCE_KATTENDANCEFIELDS_H

#include "kshared/kformtext.h"
#include "kshared/kpostform.h"

#include <QPair>
#include <QString>

namespace MODATTENDANCE {

// One form field of a page's request.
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
