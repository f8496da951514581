#ifndef KMODSCHOOLBUS_KSCHOOLBUSRECORDS_H
#define KMODSCHOOLBUS_KSCHOOLBUSRECORDS_H

// The bus location replies of the platform server ("busVideo/
// getPlatenumberByKid", "busVideo/getBusLocationByKid", "busVideo/
// driverAlarm") and the markers the location page hands its map page.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace KMODSCHOOLBUS {

// One bus of "busVideo/getBusLocationByKid". Only a bus with both
// coordinates is read; a speed the reply does not give stays unknown.
struct _K_Bus_Location_Item
{
    QString platenumber;
    QString uploadTime;
    double speed = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    // False when the reply gave no speed; the map then shows none.
    bool speedKnown = true;
};

// One record of "busVideo/driverAlarm"; the server sends every field as text.
struct _K_Driver_Alarm_Item
{
    QString deviceGuid;
    QString platenumber;
    QString type;
    QString lat;
    QString lng;
    QString createTime;
    QString alarm;

    // The table row: plate, alarm, time, "lat,lng".
    QStringList rowTexts() const;
    // "plate|createTime".
    QString rowKey() const;
};

namespace KSchoolBusReplies {

// Each reads the object elements of an array "result" of a reply that parses
// to an object with "status" 0, in order (at most kMaxEntries); false,
// leaving the list empty, when the reply is no such reply.
constexpr int kMaxEntries = 10000;
bool readPlates(const QByteArray &content, QStringList *plates);
bool readLocations(const QByteArray &content, QList<_K_Bus_Location_Item> *buses);
bool readAlarms(const QByteArray &content, QList<_K_Driver_Alarm_Item> *alarms);

// The markers of the buses as the compact JSON array the map page's InitData
// takes: {"platenumber","time","speed","latitude","longitude"}. `formatted`
// gets the same array indented, for the log.
QString markersJson(const QList<_K_Bus_Location_Item> &buses, QString *formatted = nullptr);

// InitData(<markers>): a JSON array is a valid script literal as it stands.
QString initDataCall(const QString &markersJson);

} // namespace KSchoolBusReplies

} // namespace KMODSCHOOLBUS

#endif
