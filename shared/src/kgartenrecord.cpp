/*
 * Turns the server's kindergarten objects into records. fromJson maps one JSON object field by
 * field, and readList passes a whole reply to ReadResultArray to get a list of records. The id
 * stays a double, the form in which cJSON keeps numbers, and idText turns it into text.
 */
#include "kshared/kgartenrecord.h"

#include "kshared/kreplyenvelope.h"

#include "kresultarray.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>


#include <cmath>

KGartenRecord KGartenRecord::fromJson(const cJSON *item)
{
    KGartenRecord r;
    // A null item gives a record with its default values, not an error.
    if (!item)
        return r;
    r.kindergartenId = cJSON_GetDoubleItem(item, "kindergartenId");
    r.kindergartenName = KSHARED::JsonString(item, "kindergartenName");
    r.kindergartenAddress = KSHARED::JsonString(item, "kindergartenAddress");
    r.kindergartenContact = KSHARED::JsonString(item, "kindergartenContact");
    r.contactPhone = KSHARED::JsonString(item, "contactPhone");
    r.contactTelephone = KSHARED::JsonString(item, "contactTelephone");
    r.contactMail = KSHARED::JsonString(item, "contactMail");
    r.createDate = KSHARED::JsonString(item, "createDate");
    r.creator = KSHARED::JsonString(item, "creator");
    r.type = cJSON_GetIntItem(item, "type");
    r.addressCode = KSHARED::JsonString(item, "addressCode");
    r.province = KSHARED::JsonString(item, "province");
    r.city = KSHARED::JsonString(item, "city");
    r.county = KSHARED::JsonString(item, "county");
    r.appModuleStatus = cJSON_GetIntItem(item, "appModuleStatus");
    r.vauthority = cJSON_GetIntItem(item, "vauthority");
    r.smsTemplate = cJSON_GetIntItem(item, "smsTemplate");
    r.bindAuthority = cJSON_GetIntItem(item, "bindAuthority");
    r.bindModtime = KSHARED::JsonString(item, "bindModtime");
    r.bindModtype = cJSON_GetIntItem(item, "bindModtype");
    r.bindStatus = cJSON_GetIntItem(item, "bindStatus");
    r.certImage = cJSON_GetIntItem(item, "certImage");
    return r;
}

QList<KGartenRecord> KGartenRecord::readList(const QByteArray &reply, bool *ok)
{
    // The outcome is reported through ok, which tells a failed reply from an empty list.
    return KSHARED::ReadResultArray<KGartenRecord>(reply, ok);
}

// Gives the id as plain digits, or an empty string for NaN, infinity and magnitudes from 2^53 up.
QString KGartenRecord::idText(double id)
{
    // Ids are whole numbers; anything a double cannot hold exactly is no id.
    if (!std::isfinite(id) || std::fabs(id) >= 9007199254740992.0)
        return QString();
    // Goes through an integer because printing the double with default settings would turn 1234567
    // into "1.23457e+06".
    return QString::number(static_cast<qint64>(std::trunc(id)));
}
