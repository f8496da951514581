/* Typed member and element getters on top of the cJSON reader.
 *
 * Every client library reads the server's replies through these so that a
 * missing member, a member of the wrong type or a null node gives a fixed
 * default instead of a null pointer to dereference. Member names are matched
 * like cJSON_GetObjectItem does: ASCII case is ignored ("Status" == "status").
 */
#ifndef JSONUTIL_CJSON_GETTERS_H
#define JSONUTIL_CJSON_GETTERS_H

#include <cjson/cJSON.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The member's int value (truncated toward zero) when it is a number, else -1. */
int cJSON_GetIntItem(const cJSON *object, const char *name);
/* The member's text (owned by the tree, UTF-8 as received) when it is a
 * string, else NULL. */
char *cJSON_GetStringItem(const cJSON *object, const char *name);
/* The member's value when it is a number, else 0.0. */
double cJSON_GetDoubleItem(const cJSON *object, const char *name);
/* 1 when the member is JSON true, else 0 (false, missing or any other type). */
int cJSON_GetBoolItem(const cJSON *object, const char *name);

/* The same by array index (from 0, among the node's children in order). */
int cJSON_GetArrayIntItem(const cJSON *array, int index);
char *cJSON_GetArrayStringItem(const cJSON *array, int index);
int cJSON_GetArrayBoolItem(const cJSON *array, int index);

#ifdef __cplusplus
}
#endif

#endif
