#ifndef KSHARED_KREPLYOBJECTS_H
#define KSHARED_KREPLYOBJECTS_H

#include "kshared/kreplyenvelope.h"

#include <cJSON.h>

#include <QByteArray>

namespace KSHARED {

// Runs `read` on every object element of the array "result" of a reply that
// parses to an object with "status" 0, in order, on at most `maxObjects` of
// them; false when the reply is not such a reply.
template <class Read>
bool ForEachResultObject(const QByteArray &content, Read read, int maxObjects = 100000)
{
    const KReplyEnvelope reply(content);
    if (!cJSON_IsObject(reply.root()) || !reply.isSuccess() || !cJSON_IsArray(reply.result()))
        return false;
    int count = 0;
    const cJSON *element = nullptr;
    cJSON_ArrayForEach(element, reply.result()) {
        if (count >= maxObjects)
            break;
        if (cJSON_IsObject(element)) {
            read(element);
            ++count;
        }
    }
    return true;
}

} // namespace KSHARED

#endif
