/*
 * QImageP: defog filter for YUV 4:2:0 pictures.
 *
 * Estimates the haze of each pixel from its darkest colour channel averaged
 * over a 15 x 15 window, removes it, stretches the contrast and returns a new
 * frame in a buffer of the handle's own.
 *
 * Conventions: plain C functions, an opaque handle, integer results (0 done,
 * -1 failed). No threads, no locks: a handle is used by one thread at a time,
 * different handles are independent. Timing and allocation lines go to
 * standard output; the library keeps no log.
 */
#ifndef QIMAGEP_QIMAGEP_H
#define QIMAGEP_QIMAGEP_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QIMAGEP_BUILD)
#    define QIMAGEP_API __declspec(dllexport)
#  else
#    define QIMAGEP_API __declspec(dllimport)
#  endif
#else
#  define QIMAGEP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A YUV 4:2:0 frame. Input: width at least 32 and a multiple of 16, height
 * at least 32 and even; the V plane is read with the U stride. Output: the
 * handle fills every field; it stays valid until the next QBI_Do or
 * QBI_Release on the same handle. Pixel (x, y) uses chroma (x / 2, y / 2). */
typedef struct QBI_Frame {
    uint32_t width;
    uint32_t height;
    int32_t y_stride;
    int32_t u_stride;
    int32_t v_stride;
    uint8_t *y;
    uint8_t *u;
    uint8_t *v;
} QBI_Frame;

typedef struct QBI_Params {
    int32_t reserved; /* not read */
    float strength;   /* 1.0 to 2.0; anything else runs (and is written back) as 1.3 */
} QBI_Params;

typedef struct QBI_Context *QBI_Handle;

/* 0 when the processor reports SSE3, -1 otherwise. */
QIMAGEP_API int QBI_InitSDK(void);
QIMAGEP_API void QBI_ReleaseSDK(void);

/* A new handle, or NULL when memory is short. */
QIMAGEP_API QBI_Handle QBI_Create(void);
/* Frees the handle and its buffers; NULL is ignored. */
QIMAGEP_API void QBI_Release(QBI_Handle handle);

/* Defogs `in` and points *out at the handle's output frame. -1 for a null
 * handle, out, in or params, a size outside the rules above, or buffers that
 * cannot be had (the next call tries again). */
QIMAGEP_API int QBI_Do(QBI_Handle handle, QBI_Frame **out, const QBI_Frame *in,
                       QBI_Params *params);

#ifdef __cplusplus
}
#endif

#endif
