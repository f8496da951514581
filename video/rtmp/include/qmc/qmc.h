/* qmc: the RTMP client library of the video stack. This header is its one
 * public face; everything else stays inside the library. */
#ifndef QMC_QMC_H
#define QMC_QMC_H

#if defined(_WIN32)
#define QMC_API __declspec(dllexport)
#else
#define QMC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version text (static storage). */
QMC_API const char* QMC_GetVersion(void);

/* Sets the log level (0 all .. 5 none), the log folder and the size limit in
 * bytes of the folder's "qmc_*.log" files (0 or less: no housekeeping).
 * Logging is off until this is called. */
QMC_API void QMC_EnableLog(int level, const char* dir, int sizeLimit);

#ifdef __cplusplus
}
#endif

#endif
