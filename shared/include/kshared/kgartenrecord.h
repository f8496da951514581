#ifndef KSHARED_KGARTENRECORD_H
#define KSHARED_KGARTENRECORD_H

#include "kshared/kshared_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct cJSON;

// One kindergarten as "education/getAllKindergartens" lists it. Every module
// that filters by kindergarten reads the list through here.
struct KSHARED_EXPORT KGartenRecord
{
    double kindergartenId = 0.0; // the server sends it as a JSON number
    QString kindergartenName;
    QString kindergartenAddress;
    QString kindergartenContact;
    QString contactPhone;
    QString contactTelephone;
    QString contactMail;
    QString createDate;
    QString creator;
    int type = -1;
    QString addressCode;
    QString province;
    QString city;
    QString county;
    int appModuleStatus = -1;
    int vauthority = -1;
    int smsTemplate = -1;
    int bindAuthority = -1;
    QString bindModtime;
    int bindModtype = -1;
    int bindStatus = -1;
    int certImage = -1;

    static KGartenRecord fromJson(const cJSON *item);

    // The records of a list reply: only when it parses, "status" is 0 and
    // "result" is an array (null elements skipped). A negative status is
    // logged. *ok tells a good reply from a failed one.
    static QList<KGartenRecord> readList(const QByteArray &reply, bool *ok = nullptr);

    // The id as the "kid" form field carries it: a whole number in decimal
    // (never "1e+06"); empty when the value is no usable id.
    static QString idText(double id);
    QString idText() const { return idText(kindergartenId); }
};

#endif
