/* RTSP client: plays rtsp:// addresses over TCP on libavformat and hands the
 * frames over in the QBMP data-callback form (kinds of QbmpDataKind, stream
 * information as QbmpStreamMeta). Each connection runs on its own thread. */
#pragma once

#include <stdint.h>

#include <qbmp_sdk/qbmp_sdk.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define RTSP_API __attribute__((visibility("default")))
#else
#define RTSP_API
#endif

typedef void* RTSP_HANDLE;

/* Events of a connection. */
enum {
    RTSP_EVENT_CONNECTED = 1,
    RTSP_EVENT_PEER_ENDED = 2,     /* the server ended the stream */
    RTSP_EVENT_CONNECT_FAILED = 3,
    RTSP_EVENT_READ_ERROR = 4,     /* the connection broke while reading */
    RTSP_EVENT_READ_TIMEOUT = 5    /* nothing arrived within the read time limit */
};

/* Both run on the connection's own thread, never after RTSP_Close returned.
 * Calling RTSP_Close on the same handle from inside them is allowed.
 * Frames: kind 0 audio (G.711 in 320-byte blocks), 1 key video, 2 other
 * video; video is Annex-B with four-byte start codes, a key frame always
 * carries its parameter sets. meta is given with the first key frame and
 * whenever the stream information changes, else null. Timestamps are
 * milliseconds of the stream, split into low and high words. */
typedef void (*RtspEventProc)(RTSP_HANDLE handle, int event, void* user);
typedef void (*RtspFrameProc)(RTSP_HANDLE handle, int kind, const void* data, int length,
                              uint32_t ts_low, uint32_t ts_high, const QbmpStreamMeta* meta,
                              void* user);

/* Once before any connection: the log goes to folder/file (level 0 logs
 * connections and errors, higher levels more). 0, or -1 when the log file
 * cannot be opened (the library works without one). */
RTSP_API int RTSP_Init(int level, const char* log_folder, const char* log_file);
/* Stops every connection still open and waits for their threads. */
RTSP_API int RTSP_UnInit(void);
/* Returns at once with a handle (null for an address that is not rtsp:// or
 * when out of resources); the connection is made on the handle's thread.
 * user and password, when not empty, replace those of the address;
 * transport: "tcp" (the only one offered; null or empty means tcp). */
RTSP_API RTSP_HANDLE RTSP_Connect(const char* address, const char* user, const char* password,
                                  const char* transport);
/* 0, or -1 for an unknown handle, a null event procedure or a second
 * registration. Events and frames are held back until this is called. */
RTSP_API int RTSP_RegisteCallback(RTSP_HANDLE handle, RtspEventProc event_proc,
                                  RtspFrameProc frame_proc, void* user);
/* Ends the connection and returns promptly; the handle is invalid afterwards.
 * 0, or -1 for an unknown handle. */
RTSP_API int RTSP_Close(RTSP_HANDLE handle);

/* Time limits in milliseconds (tests lower them): making the connection and
 * the wait for the next packet. */
RTSP_API void RTSP_SetTimeLimits(int connect_ms, int read_ms);

#ifdef __cplusplus
}
#endif
