/*
 * Reads numbers, texts and booleans out of a cJSON tree by member name or child index, giving a
 * default instead of an error. A getter first looks the node up through member() or element(),
 * which yield null when there is none, then checks its type; cJSON's type checks are false for
 * null, so both failures end in the same default.
 */
#include "jsonutil/cjson_getters.h"

#include <stddef.h>

static const cJSON *member(const cJSON *object, const char *name)
{
    if (object == NULL || name == NULL || !cJSON_IsObject(object))
        return NULL;
    /* This lookup ignores letter case and gives the first match. */
    return cJSON_GetObjectItem(object, name);
}

static const cJSON *element(const cJSON *array, int index)
{
    if (array == NULL || index < 0)
        return NULL;
    /* Objects are walked as well: the index counts the node's children. */
    if (!cJSON_IsArray(array) && !cJSON_IsObject(array))
        return NULL;
    return cJSON_GetArrayItem(array, index);
}

static int as_int(const cJSON *item)
{
    /* A stored -1 looks the same as a missing or non-numeric node. */
    return cJSON_IsNumber(item) ? item->valueint : -1;
}

static char *as_string(const cJSON *item)
{
    /* The text still belongs to the tree and ends with it. */
    return cJSON_IsString(item) ? item->valuestring : NULL;
}

static int as_bool(const cJSON *item)
{
    return cJSON_IsTrue(item) ? 1 : 0;
}

int cJSON_GetIntItem(const cJSON *object, const char *name)
{
    return as_int(member(object, name));
}

char *cJSON_GetStringItem(const cJSON *object, const char *name)
{
    return as_string(member(object, name));
}

double cJSON_GetDoubleItem(const cJSON *object, const char *name)
{
    const cJSON *item = member(object, name);
    return cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}

int cJSON_GetBoolItem(const cJSON *object, const char *name)
{
    return as_bool(member(object, name));
}

int cJSON_GetArrayIntItem(const cJSON *array, int index)
{
    return as_int(element(array, index));
}

char *cJSON_GetArrayStringItem(const cJSON *array, int index)
{
    return as_string(element(array, index));
}

int cJSON_GetArrayBoolItem(const cJSON *array, int index)
{
    return as_bool(element(array, index));
}
