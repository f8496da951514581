/* Table-driven mapping between fixed-layout records and JSON texts. */
#include "jsonutil/cjson_direct.h"
#include "vkos/vkos_console.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Records may be packed any way the caller likes: every member is read and
 * written with memcpy, never through a cast pointer. */
#define AT(record, off) ((unsigned char *)(record) + (off))
#define CAT(record, off) ((const unsigned char *)(record) + (off))

static const char kNoSubKey[] = "ERROR: kinfo[i].sub_key should not be NULL\n";

/* Reads the size from the first entry alone, so even a table holding just its end entry has to
   carry it. The result can be zero or negative, which is why callers test for > 0 before using it
   as a stride. */
static int32_t table_size(const key_info *kinfo)
{
    return kinfo != NULL ? kinfo->size : 0;
}

/* Width of one element of the given kind; 0 when it has none (unsupported
 * kind, a nested record without a table, a fixed-text slot under one byte). */
static size_t elem_width(const key_info *entry, uint32_t kind)
{
    switch (kind) {
    case CJSON_DIRECT_INT8: return 1;
    case CJSON_DIRECT_INT16: return 2;
    case CJSON_DIRECT_INT32: return 4;
    case CJSON_DIRECT_FLOAT: return 4;
    case CJSON_DIRECT_DOUBLE: return 8;
    case CJSON_DIRECT_TEXT:
        /* The len of a text array covers the whole array, so one slot is len / count: 20 bytes
           over 2 elements give slots of 10. Testing count first also keeps the division from
           dividing by zero. */
        if (entry->count < 1 || entry->len / entry->count < 1)
            return 0;
        return (size_t)(entry->len / entry->count);
    case CJSON_DIRECT_PTEXT: return sizeof(char *);
    case CJSON_DIRECT_OBJECT:
        return entry->sub_key != NULL && table_size(entry->sub_key) > 0
            ? (size_t)table_size(entry->sub_key) : 0;
    default: return 0;
    }
}

/* ---- JSON to record ------------------------------------------------------ */

/* cJSON saturates numbers beyond the int range; a 32-bit member written
 * unsigned (4294967295 for -1) must read back as its bit pattern. */
static int32_t json_int32(const cJSON *value)
{
    /* 4294967295 lies in this window and becomes the bits of -1, while 4294967296 falls outside it
       and takes the saturated valueint, 2147483647. The step through uint32_t matters because
       converting a double beyond the int32_t range directly is undefined in C. */
    if (cJSON_IsNumber(value) && value->valuedouble >= 2147483648.0
        && value->valuedouble < 4294967296.0)
        return (int32_t)(uint32_t)value->valuedouble;
    return (int32_t)value->valueint;
}

/* A value that is not a string leaves the slot as it was. A longer text is cut by bytes to leave
   room for the zero: in a slot of 8, a 10-byte text keeps its first 7. Bytes behind the zero are
   not cleared. */
static void put_text(unsigned char *slot, size_t slot_size, const cJSON *value)
{
    if (slot_size < 1 || !cJSON_IsString(value) || value->valuestring == NULL)
        return;
    size_t n = strlen(value->valuestring);
    if (n > slot_size - 1)
        n = slot_size - 1;
    memcpy(slot, value->valuestring, n);
    slot[n] = '\0';
}

/* Gives the record its own malloc copy, which cjson_free_object later releases, so the text
   outlives the JSON tree. The pointer already in the slot is overwritten without being freed; when
   the value is no string or the allocation fails, it stays. */
static void put_ptext(unsigned char *slot, const cJSON *value)
{
    if (!cJSON_IsString(value) || value->valuestring == NULL)
        return;
    size_t n = strlen(value->valuestring);
    char *copy = (char *)malloc(n + 1);
    if (copy == NULL)
        return;
    memcpy(copy, value->valuestring, n + 1);
    memcpy(slot, &copy, sizeof copy);
}

/* Stores one scalar of kinds 1 to 5. */
static void put_number(unsigned char *slot, uint32_t kind, const cJSON *value)
{
    /* The JSON type is not checked here, so the fields cJSON set are used as they are: a string or
       null stores 0, and a parsed true stores 1 in an integer member. */
    switch (kind) {
    case CJSON_DIRECT_INT8: {
        /* Keeps the low 8 bits: 300 is stored as 44, and -1 as 255, which is also what
           number_value writes back. */
        uint8_t v = (uint8_t)(uint32_t)value->valueint;
        memcpy(slot, &v, sizeof v);
        break;
    }
    case CJSON_DIRECT_INT16: {
        uint16_t v = (uint16_t)(uint32_t)value->valueint;
        memcpy(slot, &v, sizeof v);
        break;
    }
    case CJSON_DIRECT_INT32: {
        int32_t v = json_int32(value);
        memcpy(slot, &v, sizeof v);
        break;
    }
    case CJSON_DIRECT_FLOAT: {
        float v = (float)value->valuedouble;
        memcpy(slot, &v, sizeof v);
        break;
    }
    case CJSON_DIRECT_DOUBLE: {
        double v = value->valuedouble;
        memcpy(slot, &v, sizeof v);
        break;
    }
    default: break;
    }
}

/* Walks the JSON children and the record's slots in step and stops at whichever ends first: with
   count 4, two items fill slots 0 and 1 and leave the others alone, and a fifth item is dropped. A
   scalar value has no children, so it changes nothing. */
static void array_to_record(const key_info *entry, const cJSON *value, void *record)
{
    const uint32_t kind = entry->elem_type;
    if (kind == CJSON_DIRECT_OBJECT && entry->sub_key == NULL) {
        vkos_console_printf(1, "%s", kNoSubKey);
        return;
    }
    /* The range ends at 8, so an array of arrays (9) is refused here. A width of 0 can still
       follow from a bad text size or a nested table without a size, and that case ends without a
       message. */
    if (kind < CJSON_DIRECT_INT8 || kind > CJSON_DIRECT_OBJECT) {
        vkos_console_printf(1, " %d Not Support\n", (int)kind);
        return;
    }
    const size_t width = elem_width(entry, kind);
    if (width == 0)
        return;
    int j = 0;
    for (const cJSON *item = value->child; item != NULL && j < entry->count; item = item->next, ++j) {
        unsigned char *slot = AT(record, entry->offset) + (size_t)j * width;
        switch (kind) {
        case CJSON_DIRECT_TEXT: put_text(slot, width, item); break;
        case CJSON_DIRECT_PTEXT: put_ptext(slot, item); break;
        case CJSON_DIRECT_OBJECT: cjson_json2object(entry->sub_key, item, slot); break;
        default: put_number(slot, kind, item); break;
        }
    }
}

/* The table drives the walk, so JSON keys it does not name are ignored and a missing key leaves
   its member untouched. A caller can therefore preset defaults in the record before mapping.
   Nested records come back here with their own table and with offsets counted from the nested
   slot. */
void cjson_json2object(const key_info *kinfo, const cJSON *object, void *record)
{
    if (kinfo == NULL || object == NULL || record == NULL)
        return;
    for (const key_info *entry = kinfo; entry->key != NULL; ++entry) {
        const cJSON *value = cJSON_GetObjectItem(object, entry->key);
        if (value == NULL)
            continue;
        unsigned char *slot = AT(record, entry->offset);
        switch (entry->type) {
        case CJSON_DIRECT_INT8:
        case CJSON_DIRECT_INT16:
        case CJSON_DIRECT_INT32:
        case CJSON_DIRECT_FLOAT:
        case CJSON_DIRECT_DOUBLE:
            put_number(slot, entry->type, value);
            break;
        case CJSON_DIRECT_TEXT:
            /* Tested before the cast, since a negative len would turn into a huge size_t and
               defeat the bound in put_text. */
            if (entry->len >= 1)
                put_text(slot, (size_t)entry->len, value);
            break;
        case CJSON_DIRECT_PTEXT:
            put_ptext(slot, value);
            break;
        case CJSON_DIRECT_OBJECT:
            if (entry->sub_key == NULL)
                vkos_console_printf(1, "%s", kNoSubKey);
            else
                cjson_json2object(entry->sub_key, value, slot);
            break;
        case CJSON_DIRECT_ARRAY:
            array_to_record(entry, value, record);
            break;
        default:
            break;
        }
    }
}

/* ---- record to JSON ------------------------------------------------------ */

/* A fixed text may fill its bytes without a terminating zero: never read past
 * them. */
static cJSON *text_value(const unsigned char *slot, size_t slot_size)
{
    size_t n = 0;
    while (n < slot_size && slot[n] != '\0')
        ++n;
    char *copy = (char *)malloc(n + 1);
    if (copy == NULL)
        return NULL;
    memcpy(copy, slot, n);
    copy[n] = '\0';
    cJSON *item = cJSON_CreateString(copy);
    free(copy);
    return item;
}

static cJSON *ptext_value(const unsigned char *slot)
{
    const char *text;
    memcpy(&text, slot, sizeof text);
    /* A NULL pointer is written as JSON null. Reading that back leaves the slot alone, since
       put_ptext takes strings only, so a zero-filled record gets NULL again. */
    return text != NULL ? cJSON_CreateString(text) : cJSON_CreateNull();
}

/* One scalar of kinds 1 to 5; `signed32` for 32-bit array elements. */
static cJSON *number_value(const unsigned char *slot, uint32_t kind, int signed32)
{
    switch (kind) {
    case CJSON_DIRECT_INT8: {
        uint8_t v;
        memcpy(&v, slot, sizeof v);
        return cJSON_CreateNumber(v);
    }
    case CJSON_DIRECT_INT16: {
        uint16_t v;
        memcpy(&v, slot, sizeof v);
        return cJSON_CreateNumber(v);
    }
    case CJSON_DIRECT_INT32: {
        uint32_t v;
        memcpy(&v, slot, sizeof v);
        /* The bits FFFFFFFF give 4294967295 as a member and -1 as an array element. json_int32
           turns both back into the same bits. */
        return cJSON_CreateNumber(signed32 ? (double)(int32_t)v : (double)v);
    }
    case CJSON_DIRECT_FLOAT: {
        float v;
        memcpy(&v, slot, sizeof v);
        return cJSON_CreateNumber(v);
    }
    case CJSON_DIRECT_DOUBLE: {
        double v;
        memcpy(&v, slot, sizeof v);
        return cJSON_CreateNumber(v);
    }
    default: return NULL;
    }
}

/* Runs over the count in the table, whatever the record itself may say about how many elements are
   in use. NULL is returned for an unusable entry, and cjson_object2json then leaves the key out. */
static cJSON *array_value(const key_info *entry, const void *record)
{
    const uint32_t kind = entry->elem_type;
    if (kind == CJSON_DIRECT_OBJECT && entry->sub_key == NULL) {
        vkos_console_printf(1, "%s", kNoSubKey);
        return NULL;
    }
    if (kind < CJSON_DIRECT_INT8 || kind > CJSON_DIRECT_OBJECT) {
        vkos_console_printf(1, " %d Not Support\n", (int)kind);
        return NULL;
    }
    const size_t width = elem_width(entry, kind);
    if (width == 0)
        return NULL;
    cJSON *array = cJSON_CreateArray();
    if (array == NULL)
        return NULL;
    for (int j = 0; j < entry->count; ++j) {
        const unsigned char *slot = CAT(record, entry->offset) + (size_t)j * width;
        cJSON *item;
        switch (kind) {
        case CJSON_DIRECT_TEXT: item = text_value(slot, width); break;
        case CJSON_DIRECT_PTEXT: item = ptext_value(slot); break;
        case CJSON_DIRECT_OBJECT:
            /* If the create fails, item is NULL: cjson_object2json returns at once and the test
               below skips the element, so later ones move up by one. */
            item = cJSON_CreateObject();
            cjson_object2json(entry->sub_key, item, slot);
            break;
        default: item = number_value(slot, kind, 1); break;
        }
        if (item != NULL)
            cJSON_AddItemToArray(array, item);
    }
    return array;
}

/* Keys appear in the JSON in table order. An entry that yields no item is left out rather than
   written as null. A kind outside 1 to 9 is reported here, while cjson_json2object passes over it
   silently. */
void cjson_object2json(const key_info *kinfo, cJSON *object, const void *record)
{
    if (kinfo == NULL || object == NULL || record == NULL)
        return;
    for (const key_info *entry = kinfo; entry->key != NULL; ++entry) {
        const unsigned char *slot = CAT(record, entry->offset);
        cJSON *item = NULL;
        switch (entry->type) {
        case CJSON_DIRECT_INT8:
        case CJSON_DIRECT_INT16:
        case CJSON_DIRECT_INT32:
        case CJSON_DIRECT_FLOAT:
        case CJSON_DIRECT_DOUBLE:
            item = number_value(slot, entry->type, 0);
            break;
        case CJSON_DIRECT_TEXT:
            if (entry->len >= 1)
                item = text_value(slot, (size_t)entry->len);
            break;
        case CJSON_DIRECT_PTEXT:
            item = ptext_value(slot);
            break;
        case CJSON_DIRECT_OBJECT:
            if (entry->sub_key == NULL) {
                vkos_console_printf(1, "%s", kNoSubKey);
            } else {
                item = cJSON_CreateObject();
                cjson_object2json(entry->sub_key, item, slot);
            }
            break;
        case CJSON_DIRECT_ARRAY:
            item = array_value(entry, record);
            break;
        default:
            vkos_console_printf(1, " %d Not Support\n", (int)entry->type);
            break;
        }
        if (item != NULL)
            cJSON_AddItemToObject(object, entry->key, item);
    }
}

/* ---- texts ---------------------------------------------------------------- */

/* Buffers allocated here are zero-filled, so a member the text does not name
 * (a text pointer above all) never holds garbage that free_object would free. */
static void *new_records(const key_info *kinfo, size_t count)
{
    const int32_t size = table_size(kinfo);
    /* Asking for at least one byte makes NULL mean a failed allocation, since calloc may return
       NULL for a zero size. An empty JSON array thus still gets a buffer to free. */
    return calloc(count > 0 ? count : 1, size > 0 ? (size_t)size : 1);
}

void *cjson_string2object(const key_info *kinfo, const char *text, void *record)
{
    cJSON *root = text != NULL ? cJSON_Parse(text) : NULL;
    if (root == NULL) {
        vkos_console_printf(1, "[%s] json_assert failed\n", "cjson_string2object");
        return NULL;
    }
    void *out = record != NULL ? record : new_records(kinfo, 1);
    if (out != NULL)
        cjson_json2object(kinfo, root, out);
    cJSON_Delete(root);
    return out;
}

void *cjson_string2object_array(const key_info *kinfo, const char *text, void *records,
                                int capacity, int *count_out)
{
    /* Both failure paths return before count_out is written, so it is meaningful only with a
       non-NULL result. */
    cJSON *root = text != NULL ? cJSON_Parse(text) : NULL;
    if (root == NULL) {
        vkos_console_printf(1, "[%s] json_assert failed\n", "cjson_string2object_array");
        return NULL;
    }
    int count = cJSON_GetArraySize(root);
    void *out = records;
    if (out == NULL) {
        out = new_records(kinfo, (size_t)count);
        if (out == NULL) {
            vkos_console_printf(1, "[%s] json_assert failed\n", "cjson_string2object_array");
            cJSON_Delete(root);
            return NULL;
        }
    } else if (count > capacity) {
        count = capacity > 0 ? capacity : 0;
    }
    const size_t size = table_size(kinfo) > 0 ? (size_t)table_size(kinfo) : 0;
    int i = 0;
    for (const cJSON *item = root->child; item != NULL && i < count; item = item->next, ++i)
        cjson_json2object(kinfo, item, (unsigned char *)out + (size_t)i * size);
    cJSON_Delete(root);
    if (count_out != NULL)
        *count_out = count;
    return out;
}

/* The record becomes a temporary tree, which is printed and then deleted; the returned text is a
   separate allocation. A NULL table or record adds no members, so the result is an empty object. */
char *cjson_object2string(const key_info *kinfo, const void *record)
{
    cJSON *object = cJSON_CreateObject();
    if (object == NULL)
        return NULL;
    cjson_object2json(kinfo, object, record);
    char *text = cJSON_Print(object);
    cJSON_Delete(object);
    return text;
}

char *cjson_object2string_array(const key_info *kinfo, const void *records, int count)
{
    cJSON *array = cJSON_CreateArray();
    if (array == NULL)
        return NULL;
    const size_t size = table_size(kinfo) > 0 ? (size_t)table_size(kinfo) : 0;
    for (int i = 0; i < count; ++i) {
        cJSON *object = cJSON_CreateObject();
        /* A failed create ends the loop, and the elements added so far are still printed, so the
           text can hold fewer than count. */
        if (object == NULL)
            break;
        cjson_object2json(kinfo, object, (const unsigned char *)records + (size_t)i * size);
        cJSON_AddItemToArray(array, object);
    }
    char *text = cJSON_Print(array);
    cJSON_Delete(array);
    return text;
}

/* Expects texts from malloc, as put_ptext makes them; literals or static buffers must not be in
   these slots. NULL slots are fine for free(). As the old pointers stay behind, a record may be
   released only once. */
void cjson_free_object(const key_info *kinfo, void *record)
{
    if (kinfo == NULL || record == NULL)
        return;
    for (const key_info *entry = kinfo; entry->key != NULL; ++entry) {
        char *text;
        if (entry->type == CJSON_DIRECT_PTEXT) {
            memcpy(&text, AT(record, entry->offset), sizeof text);
            free(text);
        } else if (entry->type == CJSON_DIRECT_ARRAY && entry->elem_type == CJSON_DIRECT_PTEXT) {
            for (int j = 0; j < entry->count; ++j) {
                memcpy(&text, AT(record, entry->offset) + (size_t)j * sizeof text, sizeof text);
                free(text);
            }
        }
    }
}

/* Releases the texts only, so it has to run before the block holding the records is freed. */
void cjson_free_object_array(const key_info *kinfo, void *records, int count)
{
    const size_t size = table_size(kinfo) > 0 ? (size_t)table_size(kinfo) : 0;
    for (int i = 0; i < count; ++i)
        cjson_free_object(kinfo, (unsigned char *)records + (size_t)i * size);
}
