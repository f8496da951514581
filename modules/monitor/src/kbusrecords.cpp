/*
 * Turns server replies into bus records, and bus records into script calls for a map page. The
 * readers clear their output first, so a failed reply leaves nothing from an earlier one, then
 * copy the fields of each JSON object. positionEntriesJson() builds on readPositions(), and its
 * text is what initDataCall() wraps; showTripCall() does the same for a trip, passing its texts
 * through jsStringLiteral().
 */
#include "kbusrecords.h"

#include "kshared/kfun.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/kreplyobjects.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QDebug>

#include <memory>

namespace KMODMONITOR {
namespace KBusReplies {

namespace {

using KSHARED::JsonString;

// Lets a unique_ptr free a whole tree, since cJSON_Delete also deletes the node's children.
struct CJsonDeleter
{
    void operator()(cJSON *node) const { cJSON_Delete(node); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

QString print(const cJSON *node, bool formatted)
{
    char *text = formatted ? cJSON_Print(node) : cJSON_PrintUnformatted(node);
    // Printing yields null when it fails, for example on a null node; the caller then gets a null
    // string.
    if (text == nullptr)
        return QString();
    // Copied before the buffer goes back to cJSON, which allocated it.
    const QString out = QString::fromUtf8(text);
    cJSON_free(text);
    return out;
}

} // namespace

bool readBusList(const QByteArray &content, QList<_K_Bus_Item> *buses)
{
    buses->clear();
    return KSHARED::ForEachResultObject(content, [buses](const cJSON *element) {
        _K_Bus_Item bus;
        bus.driverPhone = JsonString(element, "driverPhone");
        bus.deviceNo = JsonString(element, "deviceNo");
        bus.plateNumber = JsonString(element, "plateNumber");
        bus.deviceName = JsonString(element, "deviceName");
        bus.deviceId = cJSON_GetIntItem(element, "deviceId");
        bus.kindergartenName = JsonString(element, "kindergartenName");
        bus.kindergartenId = cJSON_GetIntItem(element, "kindergartenId");
        buses->append(bus);
    });
}

bool readTravels(const QByteArray &content, QList<_K_Bus_Travel_Item> *travels)
{
    travels->clear();
    return KSHARED::ForEachResultObject(content, [travels](const cJSON *element) {
        _K_Bus_Travel_Item travel;
        travel.deviceName = JsonString(element, "deviceName");
        travel.teacherPhone = JsonString(element, "teacherPhone");
        travel.linenum = JsonString(element, "linenum");
        travel.startTime = JsonString(element, "startTime");
        travel.endTime = JsonString(element, "endTime");
        travel.id = cJSON_GetIntItem(element, "id");
        travel.trajectory = JsonString(element, "trajectory");
        travels->append(travel);
    });
}

bool readTrip(const QByteArray &content, _K_Bus_Trip *trip)
{
    *trip = _K_Bus_Trip();
    const KSHARED::KReplyEnvelope reply(content);
    if (!cJSON_IsObject(reply.root()))
        return false;
    const int status = reply.status();
    if (status == KSHARED::KReplyEnvelope::StatusSuccess && cJSON_IsObject(reply.result())) {
        const cJSON *result = reply.result();
        trip->center = JsonString(result, "center");
        trip->start = JsonString(result, "start");
        trip->end = JsonString(result, "end");
        trip->points = JsonString(result, "points");
        return true;
    }
    // A status of zero whose result is not an object also ends in false, but logs nothing.
    if (status < 0) {
        qCritical().noquote() << reply.message();
        qDebug().noquote() << reply.debugMessage();
    }
    return false;
}

bool readPositions(const QByteArray &content, QList<_K_Bus_Position> *positions)
{
    positions->clear();
    const KSHARED::KReplyEnvelope reply(content);
    if (!cJSON_IsObject(reply.root()) || reply.status() != KSHARED::KReplyEnvelope::StatusSuccess
        || !cJSON_IsObject(reply.result()))
        return false;
    const cJSON *buses = cJSON_GetObjectItemCaseSensitive(reply.result(), "buses");
    if (!cJSON_IsArray(buses))
        return false;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, buses) {
        // Elements that are not objects are skipped, so the list can be shorter than the array; an
        // empty array still counts as success.
        if (!cJSON_IsObject(element))
            continue;
        _K_Bus_Position bus;
        bus.licensePlate = JsonString(element, "licensePlate");
        bus.kindergartenId = cJSON_GetIntItem(element, "kindergartenId");
        bus.kindergartenName = JsonString(element, "kindergartenName");
        bus.busLocation = JsonString(element, "busLocation");
        positions->append(bus);
    }
    return true;
}

QString positionEntriesJson(const QByteArray &content, QString *formatted)
{
    QList<_K_Bus_Position> positions;
    // The return value is not needed: on failure the list is empty, the loop adds nothing and the
    // array prints as "[]".
    readPositions(content, &positions);
    CJsonPtr entries(cJSON_CreateArray());
    for (const _K_Bus_Position &bus : qAsConst(positions)) {
        const QStringList parts = bus.busLocation.split(QLatin1Char(','));
        // "30.1,120.2" gives two parts and is kept; an empty location gives one part and "1,2,3"
        // gives three, so both are left out.
        if (parts.size() != 2)
            continue;
        cJSON *entry = cJSON_CreateObject();
        cJSON_AddStringToObject(entry, "name", bus.licensePlate.toUtf8().constData());
        cJSON_AddStringToObject(entry, "address", bus.kindergartenName.toUtf8().constData());
        cJSON_AddStringToObject(entry, "latitude", parts.at(0).toUtf8().constData());
        cJSON_AddStringToObject(entry, "longitude", parts.at(1).toUtf8().constData());
        // The array owns the entry from here on, so freeing the array frees it too.
        cJSON_AddItemToArray(entries.get(), entry);
    }
    if (formatted)
        *formatted = print(entries.get(), true);
    return print(entries.get(), false);
}

QString jsStringLiteral(const QString &text)
{
    // The text goes through UTF-8 as a C string; a NUL would cut it, and it
    // has no place in these texts anyway.
    QString clean = text;
    clean.remove(QChar(0));
    CJsonPtr node(cJSON_CreateString(clean.toUtf8().constData()));
    // The printed text already includes the surrounding quotes and the escapes, so a"b comes out
    // as "a\"b".
    QString literal = print(node.get(), false);
    // Line and paragraph separators end a string literal in older script
    // engines; escaped they are the same characters.
    literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return literal;
}

QString showTripCall(const _K_Bus_Trip &trip)
{
    QString points = trip.points;
    // Takes out whole pairs only; a lone "\n" stays and is written as an escape by
    // jsStringLiteral().
    points.remove(QLatin1String("\r\n"));
    // One arg() call with four texts fills the markers in a single pass, so a "%2" inside a server
    // text is not mistaken for a marker.
    return QStringLiteral("showTrip(%1,%2,%3,%4)")
        .arg(jsStringLiteral(trip.center), jsStringLiteral(points), jsStringLiteral(trip.start),
             jsStringLiteral(trip.end));
}

QString initDataCall(const QString &entriesJson)
{
    // Inserted without quotes, so the page receives an array and not a string; the argument must
    // already be JSON text.
    return QStringLiteral("InitData(%1)").arg(entriesJson);
}

} // namespace KBusReplies
} // namespace KMODMONITOR
