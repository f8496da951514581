#ifndef KMODINFO_KINFOFORM_H
#define KMODINFO_KINFOFORM_H

#include "kshared/kformtext.h"
#include "kshared/kpostform.h"

#include <QString>

namespace KMODINFO {

// A number as a form field's text.
inline QString Num(int value)
{
    return QString::number(value);
}

} // namespace KMODINFO

#endif
