/* The sample record the mapper's self-test maps to text and back; the tests
 * and the fuzz target use the same table. */
#ifndef JSONUTIL_CJSON_DIRECT_SAMPLE_H
#define JSONUTIL_CJSON_DIRECT_SAMPLE_H

#include "jsonutil/cjson_direct.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
} DirectSampleRect;

typedef struct {
    int32_t bEnable;
    int32_t nSensitivity;
    int32_t nThreshold;
    int32_t nRectNum;
    DirectSampleRect stRect[4];
    int32_t nUnnamed; /* named by no entry: never written or read */
    int32_t nStart;
    int32_t bOutClient;
    int32_t bOutEMail;
    int8_t testlist[5];
    DirectSampleRect testObj;
    char name[20];
    char nameList[2][20];
    char *nameptr;
    char *nameptrList[2];
    float flt;
    double db;
    float flta[3];
    double dba[3];
} DirectSample;

#if defined(__GNUC__)
__attribute__((visibility("hidden")))
#endif
extern const key_info kDirectSampleInfo[];

/* Fills the self-test's sample values; the text pointers point at literals
 * (the sample owns no heap text). */
#if defined(__GNUC__)
__attribute__((visibility("hidden")))
#endif
void direct_sample_fill(DirectSample *sample);

#ifdef __cplusplus
}
#endif

#endif
