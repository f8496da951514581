#ifndef KSHARED_KVIDEO_H
#define KSHARED_KVIDEO_H

#include "kshared/kshared_global.h"

#include <QMetaType>
#include <QString>

struct cJSON;

// One camera as the video pages hand it to a cell.
struct KSHARED_EXPORT KVideo
{
    int kindergartenId = -1;
    QString url;            // stream address for the player facade
    int channelNo = -1;     // second argument of the player connect
    QString channelName;    // shown under the video
    int areaId = -1;
    QString deviceGuid;
    QString kindergartenName; // the important-list signals need it
    int evrId = -1;         // entry in the user's important list; > 0 means listed
};

// A camera of the kindergarten camera lists.
struct KSHARED_EXPORT KVideoItem : public KVideo
{
    QString areaName;
    QString educationId;

    // Reads one camera object of a list reply; builds the address by the
    // entry's "rtmpType".
    static KVideoItem fromJson(const cJSON *item);
};

// A camera of the area and school-bus camera lists.
struct KSHARED_EXPORT KAreaVideoItem : public KVideo
{
    QString areaName;
    QString areaDescription;
    QString ip;
    QString port;
    int rtmpType = -1;
    QString rtmpUrl;

    static KAreaVideoItem fromJson(const cJSON *item);
};

Q_DECLARE_METATYPE(KVideo)
Q_DECLARE_METATYPE(KVideoItem)

#endif
