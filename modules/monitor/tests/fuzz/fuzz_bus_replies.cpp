// Server reply bytes through the bus supervision readers: bus list, travels,
// trip (with its showTrip call) and current positions (with the InitData
// entries, which must always be a JSON array).
#include "kbusrecords.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace KMODMONITOR;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<_K_Bus_Item> buses;
    KBusReplies::readBusList(bytes, &buses);
    QList<_K_Bus_Travel_Item> travels;
    KBusReplies::readTravels(bytes, &travels);
    _K_Bus_Trip trip;
    if (KBusReplies::readTrip(bytes, &trip))
        (void)KBusReplies::showTripCall(trip).size();
    const QString entries = KBusReplies::positionEntriesJson(bytes);
    if (!QJsonDocument::fromJson(entries.toUtf8()).isArray())
        std::abort();
    return 0;
}
