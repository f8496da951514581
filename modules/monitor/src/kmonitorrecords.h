#ifndef KMODMONITOR_KMONITORRECORDS_H
#define KMODMONITOR_KMONITORRECORDS_H

#include "kshared/kvideo.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct cJSON;

namespace KMODMONITOR {

// A city or county of the region filter combos.
struct _K_City
{
    QString code;
    QString parentCode;
    QString name;
    int level = -1;
};

// The region list of "index/findCityByProvince" or "index/findCountyByCity":
// true when the reply parses, "status" is 0 and "result" is an array; every
// non-null element gives one region.
bool parseCities(const QByteArray &reply, QList<_K_City> &cities);

// One camera entry of a wall list; KVideoItem's reader holds the address
// rules by "rtmpType".
KVideoItem readVideoItem(const cJSON *entry);

} // namespace KMODMONITOR

#endif
