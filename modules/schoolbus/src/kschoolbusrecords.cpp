#include "kschoolbusrecords.h"

#include "kshared/kreplyenvelope.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KMODSCHOOLBUS {

using KSHARED::JsonString;

QStringList _K_Driver_Alarm_Item::rowTexts() const
{
    return {platenumber, alarm, createTime, QStringLiteral("%1,%2").arg(lat, lng)};
}

QString _K_Driver_Alarm_Item::rowKey() const
{
    return QStringLiteral("%1|%2").arg(platenumber, createTime);
}

namespace KSchoolBusReplies {

namespace {

// Runs `read` on every object element of an array "result" of a successful
// reply; false when the reply is not such a reply.
template <class Read>
bool forEachResultObject(const QByteArray &content, Read read)
{
    const KSHARED::KReplyEnvelope reply(content);
    if (!cJSON_IsObject(reply.root()) || !reply.isSuccess() || !cJSON_IsArray(reply.result()))
        return false;
    int count = 0;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, reply.result()) {
        if (count >= kMaxEntries)
            break;
        if (cJSON_IsObject(element)) {
            read(element);
            ++count;
        }
    }
    return true;
}

} // namespace

bool readPlates(const QByteArray &content, QStringList *plates)
{
    plates->clear();
    return forEachResultObject(content, [plates](const cJSON *e) {
        plates->append(JsonString(e, "platenumber"));
    });
}

bool readLocations(const QByteArray &content, QList<_K_Bus_Location_Item> *buses)
{
    buses->clear();
    return forEachResultObject(content, [buses](const cJSON *e) {
        _K_Bus_Location_Item bus;
        bus.platenumber = JsonString(e, "platenumber");
        bus.uploadTime = JsonString(e, "uploadTime");
        bus.speed = cJSON_GetDoubleItem(e, "speed");
        bus.latitude = cJSON_GetDoubleItem(e, "latitude");
        bus.longitude = cJSON_GetDoubleItem(e, "longitude");
        buses->append(bus);
    });
}

bool readAlarms(const QByteArray &content, QList<_K_Driver_Alarm_Item> *alarms)
{
    alarms->clear();
    return forEachResultObject(content, [alarms](const cJSON *e) {
        _K_Driver_Alarm_Item a;
        a.deviceGuid = JsonString(e, "deviceGuid");
        a.platenumber = JsonString(e, "platenumber");
        a.type = JsonString(e, "type");
        a.lat = JsonString(e, "lat");
        a.lng = JsonString(e, "lng");
        a.createTime = JsonString(e, "createTime");
        a.alarm = JsonString(e, "alarm");
        alarms->append(a);
    });
}

QString markersJson(const QList<_K_Bus_Location_Item> &buses, QString *formatted)
{
    QJsonArray markers;
    for (const _K_Bus_Location_Item &bus : buses) {
        markers.append(QJsonObject{{QStringLiteral("platenumber"), bus.platenumber},
                                   {QStringLiteral("time"), bus.uploadTime},
                                   {QStringLiteral("speed"), bus.speed},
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
    return QStringLiteral("InitData(") + markersJson + QLatin1Char(')');
}

} // namespace KSchoolBusReplies

} // namespace KMODSCHOOLBUS
