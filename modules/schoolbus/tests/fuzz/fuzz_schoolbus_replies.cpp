// Server reply bytes through the bus location readers: plates, positions
// (with the markers handed to the map page, which must always be a JSON
// array) and driver alarms.
#include "kschoolbusrecords.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace KMODSCHOOLBUS;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QStringList plates;
    KSchoolBusReplies::readPlates(bytes, &plates);
    QList<_K_Bus_Location_Item> buses;
    KSchoolBusReplies::readLocations(bytes, &buses);
    const QString markers = KSchoolBusReplies::markersJson(buses);
    if (!QJsonDocument::fromJson(markers.toUtf8()).isArray())
        std::abort();
    QList<_K_Driver_Alarm_Item> alarms;
    KSchoolBusReplies::readAlarms(bytes, &alarms);
    for (const _K_Driver_Alarm_Item &a : alarms)
        (void)(a.rowTexts().size() + a.rowKey().size());
    return 0;
}
