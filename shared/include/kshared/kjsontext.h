#ifndef KSHARED_KJSONTEXT_H
#define KSHARED_KJSONTEXT_H

// Server values as the pages show them. The server sends a figure sometimes
// as a JSON number and sometimes as a string; both are shown alike, and a
// value the reply lacks is shown as an empty cell, never as a stand-in
// figure such as 0 or -1.

#include "kshared/kshared_global.h"

#include <QString>

struct cJSON;

namespace KSHARED {

// A member as shown text: a string as sent, a number in its shortest form
// ("3", "0.95", "36.123456"); empty when missing, null or of another type.
KSHARED_EXPORT QString JsonText(const cJSON *object, const char *name);

// A member as a whole number: a JSON number (truncated toward zero) or a
// string holding a decimal integer (surrounding blanks allowed), bounded to
// int; fallback otherwise.
KSHARED_EXPORT int JsonInt(const cJSON *object, const char *name, int fallback = -1);

// A count as shown text: empty for a negative one (the value was missing).
KSHARED_EXPORT QString CountText(qint64 count);

// A body temperature as shown text: one decimal for a number or a numeric
// string ("36.5", "37.0", "36.1"); another string as sent; empty when
// missing or null.
KSHARED_EXPORT QString TemperatureText(const cJSON *object, const char *name);

} // namespace KSHARED

#endif
