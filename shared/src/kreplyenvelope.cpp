/*
 * Parses a JSON reply once and hands out its status, result and messages; KPageInfo reads the
 * paging fields from such a result. The envelope owns the parsed tree and frees it in its
 * destructor, so the node from result() and the list in KPageInfo must not be used after it is
 * gone. Strings are copied and may be kept.
 */
#include "kshared/kreplyenvelope.h"

#include "jsonutil/cjson_getters.h"

namespace KSHARED {

QString JsonString(const cJSON *object, const char *name)
{
    return QString::fromUtf8(cJSON_GetStringItem(object, name));
}

KReplyEnvelope::KReplyEnvelope(const QByteArray &bytes)
{
    // Text that does not parse gives a null root, which the destructor may pass to cJSON_Delete.
    if (!bytes.isEmpty())
        m_root = cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size()));
}

KReplyEnvelope::~KReplyEnvelope()
{
    cJSON_Delete(m_root);
}

int KReplyEnvelope::status() const
{
    return cJSON_GetIntItem(m_root, "status");
}

const cJSON *KReplyEnvelope::result() const
{
    if (!cJSON_IsObject(m_root))
        return nullptr;
    return cJSON_GetObjectItem(m_root, "result");
}

QString KReplyEnvelope::resultString() const
{
    const cJSON *node = result();
    return cJSON_IsString(node) ? QString::fromUtf8(node->valuestring) : QString();
}

QString KReplyEnvelope::message() const
{
    return QString::fromUtf8(cJSON_GetStringItem(m_root, "message"));
}

QString KReplyEnvelope::debugMessage() const
{
    return QString::fromUtf8(cJSON_GetStringItem(m_root, "debugMessage"));
}

namespace {

int numberOr0(const cJSON *object, const char *name)
{
    const cJSON *item = cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr;
    // cJSON has already made the number an int: 2.7 reads as 2, and a value too large for an int
    // is held at the limit.
    return cJSON_IsNumber(item) ? item->valueint : 0;
}

} // namespace

KPageInfo KPageInfo::fromResult(const cJSON *result)
{
    KPageInfo info;
    if (!cJSON_IsObject(result))
        return info;
    const cJSON *pageInfo = cJSON_GetObjectItem(result, "pageInfo");
    // The paging fields may sit in a nested "pageInfo" object or directly in the result.
    const cJSON *source = cJSON_IsObject(pageInfo) ? pageInfo : result;
    const cJSON *total = cJSON_GetObjectItem(source, "total");
    // "size" is used only when "total" is not a number; a total of 0 is kept as 0.
    info.total = cJSON_IsNumber(total) ? total->valueint : numberOr0(source, "size");
    info.pageNum = numberOr0(source, "pageNum");
    info.pageSize = numberOr0(source, "pageSize");
    info.pages = numberOr0(source, "pages");
    info.hasNextPage = cJSON_GetBoolItem(source, "hasNextPage") == 1;
    const cJSON *list = cJSON_GetObjectItem(source, "list");
    // Points into the envelope's tree and is not a copy. Null means there is no list, which
    // listSize counts as 0.
    info.list = cJSON_IsArray(list) ? list : nullptr;
    return info;
}

int KPageInfo::listSize() const
{
    return list != nullptr ? cJSON_GetArraySize(list) : 0;
}

} // namespace KSHARED
