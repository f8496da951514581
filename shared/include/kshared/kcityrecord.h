#ifndef KSHARED_KCITYRECORD_H
#define KSHARED_KCITYRECORD_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A city or county of the region filter combos, as "index/findCityByProvince"
// and "index/findCountyByCity" list them. Every module that filters by region
// reads the lists through here.
struct KSHARED_EXPORT _K_City
{
    QString code;
    QString parentCode;
    QString name;
    int level = -1;
};

// The region list of a city or county reply: true when the reply parses,
// "status" is 0 and "result" is an array; every non-null element gives one
// region, appended to `cities`.
KSHARED_EXPORT bool parseCities(const QByteArray &reply, QList<_K_City> &cities);

#endif
