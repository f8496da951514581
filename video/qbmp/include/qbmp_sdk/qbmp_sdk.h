/*
 * qbmp_sdk: client of the QBMP stream protocol (live, playback and talk over
 * one TCP connection per stream).
 *
 * Threads: every callback of a connection runs on that connection's own
 * worker thread, one at a time, in arrival order. Pointers handed to a
 * callback (frame data, stream information) are valid only during the call.
 *
 * Notifications that arrive before QBMP_RegisteCallback (the handshake's
 * event 1, early frames, ...) are held by the library and delivered, in
 * order, on the worker thread as soon as QBMP_RegisteCallback has run for
 * the handle, so a caller that connects first and registers afterwards never
 * misses the connected event.
 *
 * Results: 0 success, -1 failure unless stated; a failed connect gives a null
 * handle. No C++ exception crosses this interface.
 */
#ifndef QBMP_SDK_QBMP_SDK_H
#define QBMP_SDK_QBMP_SDK_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QBMP_SDK_BUILD)
#    define QBMP_API __declspec(dllexport)
#  else
#    define QBMP_API __declspec(dllimport)
#  endif
#else
#  define QBMP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque connection handle; only the library dereferences it. */
typedef struct QbmpConnection_* QBMP_HANDLE;

/* Roles given to the connect calls. */
enum {
    QBMP_ROLE_SENDER = 0,   /* supplies the stream */
    QBMP_ROLE_RECEIVER = 1  /* views the stream (what a player uses) */
};

/* Event codes (QbmpEventCallback). */
enum {
    QBMP_EVENT_HANDSHAKE_OK = 1,      /* handshake accepted */
    QBMP_EVENT_CLOSED = 2,            /* connection closed (always the last event) */
    QBMP_EVENT_HANDSHAKE_REFUSED = 3, /* followed by QBMP_EVENT_CLOSED */
    /* 4 to 19: the server's notices 769 to 784 (code = notice - 765);
     * notice 785 (device connection limit) arrives as 15. */
    QBMP_EVENT_SERVER_ERROR = 4,
    QBMP_EVENT_SERVER_NOT_READY = 5,
    QBMP_EVENT_USER_CLOSE = 6,
    QBMP_EVENT_STREAM_STOPPED = 9,
    QBMP_EVENT_DEVICE_CONNECT_FAILED = 10,
    QBMP_EVENT_DEVICE_STREAM_FAILED = 11,
    QBMP_EVENT_CONTEXT_ERROR = 12,
    QBMP_EVENT_DEVICE_TIMEOUT = 13,
    QBMP_EVENT_CLIENT_TIMEOUT = 14,
    QBMP_EVENT_CONN_OVER_LIMIT = 15,
    QBMP_EVENT_NO_PERMISSION = 16,
    QBMP_EVENT_DATA_TIMEOUT = 17,
    QBMP_EVENT_DEVICE_CLOSED = 18
};

/* Command codes (QbmpCmdCallback). */
enum {
    QBMP_CMD_PLAYBACK_SPEED = 1,       /* a1 speed code */
    QBMP_CMD_PLAYBACK_START_POS = 2,   /* a1 position, a2 its sign extension */
    QBMP_CMD_PLAYBACK_START_TIME = 3,  /* a1 low, a2 high word of the ms time */
    QBMP_CMD_FILE_DURATION = 4,        /* a1 duration */
    QBMP_CMD_FILE_OVER = 5,            /* a1 value */
    QBMP_CMD_IFRAME_REQUEST = 6,
    QBMP_CMD_PLAYBACK_READY = 7,
    QBMP_CMD_TALK_START = 8,
    QBMP_CMD_TALK_STOP = 9,
    QBMP_CMD_VOD_DOWN_READY_ACK = 10,
    QBMP_CMD_PROGRESS = 11,            /* a3 duration, a4 current time, a5/a6 date-time low/high */
    QBMP_CMD_USER_DATA_261 = 12,
    QBMP_CMD_SPEED_ANSWER = 33,        /* a1 result */
    QBMP_CMD_START_POS_ANSWER = 34,
    QBMP_CMD_START_TIME_ANSWER = 35,
    QBMP_CMD_TALK_START_ANSWER = 40,
    QBMP_CMD_TALK_STOP_ANSWER = 41
};

/* Data kinds (QbmpDataCallback and the send calls). */
enum {
    QBMP_DATA_OTHER = -1,       /* a frame of an unexpected Qav type */
    QBMP_DATA_AUDIO = 0,
    QBMP_DATA_VIDEO_KEY = 1,
    QBMP_DATA_VIDEO_P = 2,
    QBMP_DATA_VIDEO_B = 3,
    QBMP_DATA_PEER_PUBLIC_KEY = 4, /* role 0 only: the key from the handshake answer */
    QBMP_DATA_KEY_MATERIAL = 5,    /* role 1 only: user data 259, 262, 263 */
    QBMP_DATA_USER = 6,            /* user data 260 */
    QBMP_DATA_EXTRA = 7            /* Qav type 253 */
};

/* Stream information of a connection. */
typedef struct QbmpStreamMeta {
    int32_t video_codec;    /* 1 H.264, 2 H.265 (1 to 5 carried); 0 unknown */
    int32_t audio_codec;    /* 0 none, 1 G.711 A-law, 2 G.711 mu-law, 3 AAC, 6 other */
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t sample_rate;    /* Hz */
    int32_t bits;           /* bits per audio sample */
    double fps;
    int32_t encrypted;      /* 1 when the stream is encrypted */
    int32_t encrypt_method; /* method byte written into sent frames */
} QbmpStreamMeta;

/* All three run on the connection's worker thread; user is the value given
 * at connect. Calling QBMP_Close or the send/request calls from inside a
 * callback is allowed; QBMP_UnInit is not. */
typedef void (*QbmpEventCallback)(QBMP_HANDLE handle, int code, int value, void* user);
typedef void (*QbmpCmdCallback)(QBMP_HANDLE handle, int code, int a1, int a2, int a3,
                                int a4, int a5, int a6, void* user);
typedef void (*QbmpDataCallback)(QBMP_HANDLE handle, int kind, const void* data, int length,
                                 uint32_t timestamp_low, uint32_t timestamp_high,
                                 int attribute, const QbmpStreamMeta* meta, void* user);
/* One whole log line including its final line break. Any thread. */
typedef void (*QbmpLogCallback)(int level, const char* line, int length);

/* Library life cycle. QBMP_Init: 0, or -9 when the manager thread cannot
 * start; a frame queue grows up to max(max_send_queue_bytes, 102400).
 * QBMP_UnInit stops and frees every connection before it returns (event 2
 * may arrive during the call, none after it); never call it from a callback. */
QBMP_API int QBMP_Init(int max_send_queue_bytes);
QBMP_API int QBMP_UnInit(void);
QBMP_API const char* QBMP_GetVersion(void);
/* level 0 (nothing) to 4 (debug); output 1 file, 2 console, 3 both; a log
 * callback, when given, receives every line instead of file and console. */
QBMP_API void QBMP_EnableLog(const char* folder, int level, int output, QbmpLogCallback cb);

/* Address: "qbmp://host:port/mode/stream_name?token=TOKEN".
 * Null when the address is bad or the connection cannot be made (including a
 * TCP connect that does not complete within the library's time limit). */
QBMP_API QBMP_HANDLE QBMP_Connect(int role, const char* address, void* user);
QBMP_API QBMP_HANDLE QBMP_ConnectWithPublicKey(int role, const char* address,
                                               const char* public_key,
                                               const char* encrypt_method, void* user);
/* 1 when a listed connection has the same protocol, host, port, mode and
 * stream name; 0 when none has; -1 for a bad address. */
QBMP_API int QBMP_CheckConnect(int unused, const char* address);
/* Stores each callback whose slot is still empty; null leaves a slot alone.
 * Releases the notifications held since connect. */
QBMP_API void QBMP_RegisteCallback(QBMP_HANDLE handle, QbmpEventCallback event_cb,
                                   QbmpCmdCallback cmd_cb, QbmpDataCallback data_cb);
/* Requests the close; event 2 follows on the worker thread when the socket
 * was still open. The handle must not be used afterwards. */
QBMP_API void QBMP_Close(QBMP_HANDLE handle);

/* Sending side. Frame results: 0, -1 unknown handle, -12 not usable yet,
 * -11 key frame needed (live mode), -8 not encodable, -2 dropped. */
QBMP_API int QBMP_SendMetaData(QBMP_HANDLE handle, const QbmpStreamMeta* meta);
QBMP_API int QBMP_SendQbmpFrame(QBMP_HANDLE handle, int kind, const void* data, int length,
                                uint32_t timestamp_low, uint32_t timestamp_high, int attribute);
QBMP_API int QBMP_SendQbmpFrameWithEncrypt(QBMP_HANDLE handle, int kind, const void* data,
                                           int length, uint32_t encrypt_value,
                                           uint32_t timestamp_low, uint32_t timestamp_high,
                                           int attribute);
QBMP_API int QBMP_SendQbmpTalkFrame(QBMP_HANDLE handle, int kind, const void* data, int length,
                                    uint32_t timestamp_low, uint32_t timestamp_high,
                                    int attribute);
QBMP_API int QBMP_SendQbmpCryptPasswd(QBMP_HANDLE handle, int kind, const void* data, int length);
QBMP_API int QBMP_SendCustomData(QBMP_HANDLE handle, const void* data, int length);
QBMP_API int QBMP_SetTalkCodecInfo(QBMP_HANDLE handle, const void* data, int length);

/* Requests (0 queued, -1 unknown handle, not usable, or too long a text). */
QBMP_API int QBMP_ReqIFrame(QBMP_HANDLE handle);
QBMP_API int QBMP_ReqStreamTypeChange(QBMP_HANDLE handle, int stream_type);
/* speed: "0", "1/16" .. "1" .. "16", "100"; at most 7 characters; null sends "1". */
QBMP_API int QBMP_SetPlayBackSpeed(QBMP_HANDLE handle, const char* speed);
QBMP_API int QBMP_SetPlayBackStartPos(QBMP_HANDLE handle, int start_pos);
QBMP_API int QBMP_SetPlayBackStartTime(QBMP_HANDLE handle, uint64_t start_time_ms);
QBMP_API int QBMP_SetPlayBackProgressInfo(QBMP_HANDLE handle, int duration, int cur_time,
                                          uint32_t cur_date_time_low,
                                          uint32_t cur_date_time_high);
QBMP_API int QBMP_SetPlayBackFileDuration(QBMP_HANDLE handle, int duration);
QBMP_API int QBMP_SetPlayBackFileOver(QBMP_HANDLE handle, int value);
QBMP_API int QBMP_SetVodDownReady(QBMP_HANDLE handle, const char* describe, int length);
QBMP_API int QBMP_SetTalkStart(QBMP_HANDLE handle, const char* info, int length);
QBMP_API int QBMP_SetTalkStartResp(QBMP_HANDLE handle, int result);
QBMP_API int QBMP_SetTalkStop(QBMP_HANDLE handle, const char* info, int length);
QBMP_API int QBMP_SetTalkStopResp(QBMP_HANDLE handle, int result);
QBMP_API int QBMP_SetDeviceConnOverLimits(QBMP_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif /* QBMP_SDK_QBMP_SDK_H */
