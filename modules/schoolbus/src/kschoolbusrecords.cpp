/*
 * Turns bus replies into records, and positions into the script call for the map. Each reader
 * empties its list, then has ForEachResultObject walk the reply and append the entries it accepts.
 * The returned flag therefore speaks of the reply as a whole: it can be true while the list is
 * empty. For the map, markersJson writes the positions as an array and initDataCall wraps that
 * text.
 */
#include "kschoolbusrecords.h"

#include "kshared/kreplyobjects.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KMODSCHOOLBUS {

using KSHARED::JsonString;

QStringList _K_Driver_Alarm_Item::rowTexts() const
{
    // The coordinates are joined as received, without being parsed: "31.2" and "121.5" give
    // "31.2,121.5".
    return {platenumber, alarm, createTime, QStringLiteral("%1,%2").arg(lat, lng)};
}

QString _K_Driver_Alarm_Item::rowKey() const
{
    // The two-argument arg fills both places in one pass, so a "%2" inside a plate is not
    // replaced. Two alarms of one plate with the same createTime get the same key.
    return QStringLiteral("%1|%2").arg(platenumber, createTime);
}

namespace KSchoolBusReplies {

bool readPlates(const QByteArray &content, QStringList *plates)
{
    plates->clear();
    return KSHARED::ForEachResultObject(content, [plates](const cJSON *e) {
        plates->append(JsonString(e, "platenumber"));
    }, kMaxEntries);
}

namespace {

// A figure sent as a JSON number or as decimal text; false when missing,
// not a number or not finite.
bool readFigure(const cJSON *object, const char *name, double *value)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, name);
    double v = 0.0;
    bool ok = false;
    if (cJSON_IsNumber(item)) {
        v = item->valuedouble;
        ok = true;
    } else if (cJSON_IsString(item) && item->valuestring != nullptr) {
        v = QString::fromUtf8(item->valuestring).trimmed().toDouble(&ok);
    }
    // Text such as "nan" or "inf" can convert, so finiteness is checked separately. On failure
    // *value is left as it was, and the caller's default survives.
    if (!ok || !qIsFinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

bool readLocations(const QByteArray &content, QList<_K_Bus_Location_Item> *buses)
{
    buses->clear();
    return KSHARED::ForEachResultObject(content, [buses](const cJSON *e) {
        // Returning from the callback skips this bus alone, not the rest of the reply. The bounds
        // are inclusive: latitude 90 is kept, 90.5 is dropped.
        _K_Bus_Location_Item bus;
        // A position without usable coordinates is no position: a marker
        // at 0,0 would be made up.
        if (!readFigure(e, "latitude", &bus.latitude) || !readFigure(e, "longitude", &bus.longitude)
            || qAbs(bus.latitude) > 90.0 || qAbs(bus.longitude) > 180.0)
            return;
        bus.platenumber = JsonString(e, "platenumber");
        bus.uploadTime = JsonString(e, "uploadTime");
        // A missing speed does not drop the bus. The figure stays 0.0, and speedKnown tells that
        // apart from a bus standing still.
        bus.speedKnown = readFigure(e, "speed", &bus.speed);
        buses->append(bus);
    }, kMaxEntries);
}

bool readAlarms(const QByteArray &content, QList<_K_Driver_Alarm_Item> *alarms)
{
    alarms->clear();
    return KSHARED::ForEachResultObject(content, [alarms](const cJSON *e) {
        _K_Driver_Alarm_Item a;
        a.deviceGuid = JsonString(e, "deviceGuid");
        a.platenumber = JsonString(e, "platenumber");
        a.type = JsonString(e, "type");
        a.lat = JsonString(e, "lat");
        a.lng = JsonString(e, "lng");
        a.createTime = JsonString(e, "createTime");
        a.alarm = JsonString(e, "alarm");
        alarms->append(a);
    }, kMaxEntries);
}

QString markersJson(const QList<_K_Bus_Location_Item> &buses, QString *formatted)
{
    // QJsonObject sorts its keys, so a marker's text runs latitude, longitude, platenumber, speed,
    // time. No buses give "[]".
    QJsonArray markers;
    for (const _K_Bus_Location_Item &bus : buses) {
        markers.append(QJsonObject{{QStringLiteral("platenumber"), bus.platenumber},
                                   {QStringLiteral("time"), bus.uploadTime},
                                   // Unknown shows as nothing, never as 0.
                                   {QStringLiteral("speed"), bus.speedKnown ? QJsonValue(bus.speed) : QJsonValue()},
                                   {QStringLiteral("latitude"), bus.latitude},
                                   {QStringLiteral("longitude"), bus.longitude}});
    }
    const QJsonDocument doc(markers);
    if (formatted)
        *formatted = QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

QString initDataCall(const QString &markersJson)
{
    // The text is inserted unquoted, so it must already be JSON: "[]" becomes InitData([]).
    return QStringLiteral("InitData(") + markersJson + QLatin1Char(')');
}

} // namespace KSchoolBusReplies

} // namespace KMODSCHOOLBUS
