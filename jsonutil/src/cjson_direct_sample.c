/*
 * Describes one sample record twice: a key_info table tells the mapping functions where each
 * listed member lies, and a fill function gives the same record known values. Filled first and
 * then passed with the table to cjson_object2string, the record exercises nested records, arrays,
 * both text kinds and floating-point members in one go. Its text pointers end up on static arrays,
 * so a filled record must not go to cjson_free_object.
 */
#include "cjson_direct_sample.h"

#include <stddef.h>
#include <string.h>

#define S ((int32_t)sizeof(DirectSample))
#define R ((int32_t)sizeof(DirectSampleRect))

/* One table serves both the stRect elements and testObj. R in its first entry is also the step
   from one stRect element to the next, through elem_width. */
static const key_info kRectInfo[] = {
    {R, CJSON_DIRECT_INT32, "x", offsetof(DirectSampleRect, x), 4, NULL, 0, 0},
    {R, CJSON_DIRECT_INT32, "y", offsetof(DirectSampleRect, y), 4, NULL, 0, 0},
    {R, CJSON_DIRECT_INT32, "w", offsetof(DirectSampleRect, w), 4, NULL, 0, 0},
    {R, CJSON_DIRECT_INT32, "h", offsetof(DirectSampleRect, h), 4, NULL, 0, 0},
    {R, 0, NULL, 0, 0, NULL, 0, 0},
};

/* The counts must match the array dimensions in DirectSample, since the walks take their bounds
   from them. For nameList one slot is len / 2. nUnnamed has no entry, so it never reaches the
   JSON. */
const key_info kDirectSampleInfo[] = {
    {S, CJSON_DIRECT_INT32, "bEnable", offsetof(DirectSample, bEnable), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_INT32, "nSensitivity", offsetof(DirectSample, nSensitivity), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_INT32, "nThreshold", offsetof(DirectSample, nThreshold), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_INT32, "nRectNum", offsetof(DirectSample, nRectNum), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_ARRAY, "stRect", offsetof(DirectSample, stRect),
     sizeof(((DirectSample *)0)->stRect), kRectInfo, 4, CJSON_DIRECT_OBJECT},
    {S, CJSON_DIRECT_INT32, "nStart", offsetof(DirectSample, nStart), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_INT32, "bOutClient", offsetof(DirectSample, bOutClient), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_INT32, "bOutEMail", offsetof(DirectSample, bOutEMail), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_ARRAY, "testlist", offsetof(DirectSample, testlist),
     sizeof(((DirectSample *)0)->testlist), NULL, 5, CJSON_DIRECT_INT8},
    {S, CJSON_DIRECT_OBJECT, "testObj", offsetof(DirectSample, testObj), R, kRectInfo, 0, 0},
    {S, CJSON_DIRECT_TEXT, "name", offsetof(DirectSample, name),
     sizeof(((DirectSample *)0)->name), NULL, 0, 0},
    {S, CJSON_DIRECT_ARRAY, "nameList", offsetof(DirectSample, nameList),
     sizeof(((DirectSample *)0)->nameList), NULL, 2, CJSON_DIRECT_TEXT},
    {S, CJSON_DIRECT_PTEXT, "nameptr", offsetof(DirectSample, nameptr),
     sizeof(char *), NULL, 0, 0},
    {S, CJSON_DIRECT_ARRAY, "nameptrList", offsetof(DirectSample, nameptrList),
     sizeof(((DirectSample *)0)->nameptrList), NULL, 2, CJSON_DIRECT_PTEXT},
    {S, CJSON_DIRECT_FLOAT, "flt", offsetof(DirectSample, flt), 4, NULL, 0, 0},
    {S, CJSON_DIRECT_DOUBLE, "db", offsetof(DirectSample, db), 8, NULL, 0, 0},
    {S, CJSON_DIRECT_ARRAY, "flta", offsetof(DirectSample, flta),
     sizeof(((DirectSample *)0)->flta), NULL, 3, CJSON_DIRECT_FLOAT},
    {S, CJSON_DIRECT_ARRAY, "dba", offsetof(DirectSample, dba),
     sizeof(((DirectSample *)0)->dba), NULL, 3, CJSON_DIRECT_DOUBLE},
    {S, 0, NULL, 0, 0, NULL, 0, 0},
};

void direct_sample_fill(DirectSample *s)
{
    static char kDream[] = "I have a dream";
    static char kList1[] = "nameList1";
    static char kList2[] = "nameList2";
    memset(s, 0, sizeof *s);
    s->bEnable = 1;
    s->nSensitivity = 30;
    s->nThreshold = 40;
    /* Agrees with the 4 in the table by value only: the mapping writes four rectangles whatever
       this member holds. */
    s->nRectNum = 4;
    for (int i = 0; i < 4; ++i) {
        s->stRect[i].x = i + 1;
        s->stRect[i].y = i + 2;
        s->stRect[i].w = i + 3;
        s->stRect[i].h = i + 4;
    }
    s->nUnnamed = 10;
    s->nStart = 10;
    s->bOutClient = 1;
    s->bOutEMail = 1;
    for (int i = 0; i < 5; ++i)
        s->testlist[i] = (int8_t)(i + 1);
    s->testObj.x = 1;
    s->testObj.y = 2;
    s->testObj.w = 3;
    s->testObj.h = 4;
    strcpy(s->name, kDream);
    strcpy(s->nameList[0], kList1);
    strcpy(s->nameList[1], kList2);
    /* These point at the static arrays, which outlive the call; automatic arrays would leave
       dangling pointers in the record. */
    s->nameptr = kDream;
    s->nameptrList[0] = kList1;
    s->nameptrList[1] = kList2;
    /* 0.1f is not exact in binary, so it becomes the double 0.10000000149011612 on its way to
       JSON. */
    s->flt = 0.1f;
    s->db = 0.2;
    s->flta[0] = 2.1f;
    s->flta[1] = 3.0f;
    s->flta[2] = 2.0f;
    s->dba[0] = 3.1;
    s->dba[1] = 4.0;
    s->dba[2] = 3.0;
}
