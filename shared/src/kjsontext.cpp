/*
 * Reads JSON members whose type may vary, as the same value can arrive as a number or as a string.
 * The readers look the member up through one helper and then branch on its type. A missing member
 * or an unsuitable type gives an empty string or the caller's fallback, not an error.
 */
#include "kshared/kjsontext.h"

#include <cJSON.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace KSHARED {

namespace {

// Null for a missing member or a non-object; the cJSON type checks are false for null, so callers
// need no test of their own.
const cJSON *member(const cJSON *object, const char *name)
{
    return cJSON_IsObject(object) && name != nullptr ? cJSON_GetObjectItem(object, name) : nullptr;
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Whole numbers print without a fraction or an exponent (a count of
    // 1000000 stays "1000000").
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // The fewest digits that read back as the same double: 0.1 gives "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString JsonText(const cJSON *object, const char *name)
{
    const cJSON *item = member(object, name);
    if (cJSON_IsString(item))
        return QString::fromUtf8(item->valuestring);
    if (cJSON_IsNumber(item))
        return numberText(item->valuedouble);
    return QString();
}

int JsonInt(const cJSON *object, const char *name, int fallback)
{
    const cJSON *item = member(object, name);
    if (cJSON_IsNumber(item)) {
        const double value = item->valuedouble;
        if (std::isnan(value))
            return fallback;
        // Limited before the cast, since converting an out-of-range double to int is undefined.
        // 3.9 gives 3, and 3000000000 gives 2147483647.
        return int(qBound<double>(std::numeric_limits<int>::min(), std::trunc(value),
                                  std::numeric_limits<int>::max()));
    }
    if (cJSON_IsString(item)) {
        bool ok = false;
        // Whole numbers only: " 12 " gives 12, while "3.5" gives the fallback.
        const qlonglong value = QString::fromUtf8(item->valuestring).trimmed().toLongLong(&ok, 10);
        if (ok)
            return int(qBound<qlonglong>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
    }
    return fallback;
}

QString CountText(qint64 count)
{
    return count < 0 ? QString() : QString::number(count);
}

QString TemperatureText(const cJSON *object, const char *name)
{
    const cJSON *item = member(object, name);
    double value = 0.0;
    if (cJSON_IsNumber(item)) {
        value = item->valuedouble;
    } else if (cJSON_IsString(item)) {
        const QString text = QString::fromUtf8(item->valuestring);
        bool ok = false;
        value = text.trimmed().toDouble(&ok);
        // Text that is not a number, such as "--", is shown as it came.
        if (!ok)
            return text;
    } else {
        return QString();
    }
    if (!std::isfinite(value))
        return QString();
    // One decimal in each case: 37 gives "37.0".
    return QString::number(value, 'f', 1);
}

} // namespace KSHARED
