#ifndef KMODMONITOR_KBUSRECORDS_H
#define KMODMONITOR_KBUSRECORDS_H

// The school-bus replies of the platform server ("bus/list", "bus/travels",
// "bus/trip", "bus/current"), the calls the bus pages hand their map pages,
// and the form POST all four bus pages send.

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/kformtext.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace KMODMONITOR {

// One bus of "bus/list".
struct _K_Bus_Item
{
    QString driverPhone;
    QString deviceNo;
    QString plateNumber;
    QString deviceName;
    int deviceId = -1;
    QString kindergartenName;
    int kindergartenId = -1;
};

// One travel of "bus/travels".
struct _K_Bus_Travel_Item
{
    QString deviceName;
    QString teacherPhone;
    QString linenum;
    QString startTime;
    QString endTime;
    int id = -1;
    QString trajectory;
};

// The "result" of "bus/trip": four texts, each holding a JSON array.
struct _K_Bus_Trip
{
    QString center;
    QString start;
    QString end;
    QString points;
};

// One bus of the "buses" of "bus/current".
struct _K_Bus_Position
{
    QString licensePlate;
    int kindergartenId = -1;
    QString kindergartenName;
    QString busLocation; // "latitude,longitude"
};

namespace KBusReplies {

// The object elements of an array "result" ("status" 0) read in order;
// false, leaving the list empty, when the reply is not such a reply.
KMODMONITOR_EXPORT bool readBusList(const QByteArray &content, QList<_K_Bus_Item> *buses);
KMODMONITOR_EXPORT bool readTravels(const QByteArray &content,
                                    QList<_K_Bus_Travel_Item> *travels);

// The object "result" of a trip reply ("status" 0). A negative status is
// logged (critical "message", debug "debugMessage").
KMODMONITOR_EXPORT bool readTrip(const QByteArray &content, _K_Bus_Trip *trip);

// The "buses" of a positions reply; false when the reply has none.
KMODMONITOR_EXPORT bool readPositions(const QByteArray &content,
                                      QList<_K_Bus_Position> *positions);

// The map entries of the current positions as the compact JSON array the
// page's InitData takes: {"name","address","latitude","longitude"}, all
// strings, one per bus whose busLocation splits at its comma into exactly two
// parts. A failed reply gives "[]". `formatted` gets the same array printed
// for the log.
KMODMONITOR_EXPORT QString positionEntriesJson(const QByteArray &content,
                                               QString *formatted = nullptr);

// A text as a JavaScript string literal, written by the JSON writer: no
// server text can end the literal.
KMODMONITOR_EXPORT QString jsStringLiteral(const QString &text);

// showTrip(center, points, start, end) with every argument a string literal
// and the "\r\n" pairs taken out of the points.
KMODMONITOR_EXPORT QString showTripCall(const _K_Bus_Trip &trip);
// InitData(<entries>) with the entries' JSON text as the array literal.
KMODMONITOR_EXPORT QString initDataCall(const QString &entriesJson);

} // namespace KBusReplies

} // namespace KMODMONITOR

#endif
