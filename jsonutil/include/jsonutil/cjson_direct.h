/* Table-driven mapping between fixed-layout records and JSON texts.
 *
 * A record is described by a `key_info` table: one entry per member with its
 * JSON key, byte offset and kind (and, for arrays and nested records, the
 * element kind, count and nested table), ended by an entry whose key is NULL.
 * Offsets and sizes come from offsetof/sizeof of the native record, so a table
 * is valid on whatever platform it is compiled for.
 *
 * Member keys are looked up ignoring ASCII case, as cJSON_GetObjectItem does.
 * Nothing here keeps state; cJSON's own global state (allocation hooks, last
 * parse error) applies to every call.
 */
#ifndef JSONUTIL_CJSON_DIRECT_H
#define JSONUTIL_CJSON_DIRECT_H

#include <cjson/cJSON.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Member kinds; the same codes serve as element kinds of an array. */
enum {
    CJSON_DIRECT_INT8 = 1,   /* 1 byte, written unsigned */
    CJSON_DIRECT_INT16 = 2,  /* 2 bytes, written unsigned */
    CJSON_DIRECT_INT32 = 3,  /* 4 bytes, written unsigned (signed as an array element) */
    CJSON_DIRECT_FLOAT = 4,  /* single float */
    CJSON_DIRECT_DOUBLE = 5, /* double float */
    CJSON_DIRECT_TEXT = 6,   /* fixed text of `len` bytes, zero-terminated when read */
    CJSON_DIRECT_PTEXT = 7,  /* pointer to a heap text owned by the record */
    CJSON_DIRECT_OBJECT = 8, /* nested record described by `sub_key` */
    CJSON_DIRECT_ARRAY = 9   /* `count` elements of `elem_type` */
};

typedef struct key_info {
    int32_t size;                    /* size of the described record (first entry's counts) */
    uint32_t type;                   /* member kind, 1 to 9 */
    const char *key;                 /* JSON key; NULL ends the table */
    int32_t offset;                  /* byte offset of the member in the record */
    int32_t len;                     /* member size: fixed texts and arrays of them */
    const struct key_info *sub_key;  /* nested record table (kind 8, element kind 8) */
    int32_t count;                   /* array element count (kind 9) */
    uint32_t elem_type;              /* array element kind (kind 9) */
} key_info;

/* Parses `text` and maps its root object into `record`, or into a new
 * zero-filled buffer of the table's size when `record` is NULL (free() it).
 * Unparsable text prints "[cjson_string2object] json_assert failed" and gives
 * NULL. */
void *cjson_string2object(const key_info *kinfo, const char *text, void *record);

/* Parses `text` (an array) and maps element i into record i. Without a buffer
 * one of count x size zero-filled bytes is allocated (free() it); with one the
 * count is cut to `capacity`. The count mapped is written to `count_out`. */
void *cjson_string2object_array(const key_info *kinfo, const char *text, void *records,
                                int capacity, int *count_out);

/* The record as formatted JSON text (free() it), or NULL. */
char *cjson_object2string(const key_info *kinfo, const void *record);
/* `count` records as a formatted JSON array (free() it), or NULL. */
char *cjson_object2string_array(const key_info *kinfo, const void *records, int count);

/* Releases the record's kind 7 texts and those of arrays of element kind 7;
 * the pointers are not reset and nested records are not visited. */
void cjson_free_object(const key_info *kinfo, void *record);
void cjson_free_object_array(const key_info *kinfo, void *records, int count);

/* The two walks: JSON object into record, record into `object`. */
void cjson_json2object(const key_info *kinfo, const cJSON *object, void *record);
void cjson_object2json(const key_info *kinfo, cJSON *object, const void *record);

/* Maps a sample record to text and back, printing each step. */
void cjson_direct_selftest(void);

#ifdef __cplusplus
}
#endif

#endif
