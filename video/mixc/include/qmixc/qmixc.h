/* Qmixc: client of the older QBMP stream protocol (player side only), and
 * the older Qav frame functions.
 *
 * Threads: every callback of a connection runs on that connection's read
 * thread, one message at a time; event code 3 alone runs on the caller's
 * thread inside QMIXC_Connect. Bytes handed to a callback belong to the
 * library and are valid only during the call. No lock of the library is held
 * while a callback runs, so a callback may call any export.
 *
 * A handle names one connection from QMIXC_Connect until the library deletes
 * it after QMIXC_Close; handles are never reused within a run, so a late call
 * on an old handle fails cleanly (-1) and never reaches a newer connection.
 * The host starts its socket layer before it connects. */
#ifndef QMIXC_QMIXC_H
#define QMIXC_QMIXC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QMIXC_BUILD)
#define QMIXC_API __attribute__((visibility("default")))
#else
#define QMIXC_API
#endif

typedef void* QMIXC_HANDLE;

/* Event codes. */
enum {
    QMIXC_EVENT_HANDSHAKE_OK = 1,  /* handshake accepted */
    QMIXC_EVENT_CLOSED = 2,        /* connection ended after QMIXC_Close */
    QMIXC_EVENT_CONNECT_FAILED = 3,/* the TCP connect failed (handle never returned) */
    /* 4 to 18: server events (message value - 765) */
    QMIXC_EVENT_ERROR = 242        /* connection ended by an error */
};

/* Data kinds. */
enum {
    QMIXC_DATA_METADATA = 1, /* one int32: the duration (length 4) */
    QMIXC_DATA_FRAME = 2,    /* a frame message's payload (a whole Qav frame) */
    QMIXC_DATA_USER = 3      /* the payload of a user-data message */
};

typedef void (*QmixcEventCallback)(QMIXC_HANDLE handle, int32_t code, int32_t user);
typedef void (*QmixcDataCallback)(QMIXC_HANDLE handle, int32_t kind, const void* data,
                                  int32_t length, int32_t user);
/* a1 is an answer's result, otherwise 0; a2 to a5 carry the values of
 * codes 4 and 11, otherwise 0. */
typedef void (*QmixcCmdCallback)(QMIXC_HANDLE handle, int32_t code, int32_t a1, int32_t a2,
                                 int32_t a3, int32_t a4, int32_t a5, int32_t user);

QMIXC_API void QMIXC_Init(void);
QMIXC_API void QMIXC_UnInit(void);
QMIXC_API const char* QMIXC_GetVersion(void);
/* level 1 Debug .. 4 Error, 5 (or anything outside 1..5) writes nothing;
 * to_file nonzero writes daily files "Qmixc_Y_MM_DD.log" in directory. */
QMIXC_API void QMIXC_EnableLog(const char* directory, int32_t level, int32_t unused,
                               int32_t to_file);
/* Each non-null pointer replaces the stored callback. */
QMIXC_API void QMIXC_RegisteCallback(QmixcEventCallback on_event, QmixcDataCallback on_data,
                                     QmixcCmdCallback on_cmd);
/* "scheme://a.b.c.d:port/mode/stream?token=T"; null on failure. */
QMIXC_API QMIXC_HANDLE QMIXC_Connect(const char* address, int32_t user);
QMIXC_API void QMIXC_Close(QMIXC_HANDLE handle);

/* Requests: 0 when queued, -1 otherwise (null or unknown handle, bad
 * argument, or a request the connection's mode does not allow). */
QMIXC_API int32_t QMIXC_ReqIFrame(QMIXC_HANDLE handle);                      /* "live" */
QMIXC_API int32_t QMIXC_SendQavFrame(QMIXC_HANDLE handle, const void* data,
                                     int32_t length);                       /* not "live" */
QMIXC_API int32_t QMIXC_SendTalkStart(QMIXC_HANDLE handle);                  /* "talk" */
QMIXC_API int32_t QMIXC_SendTalkStop(QMIXC_HANDLE handle);                   /* "talk" */
QMIXC_API int32_t QMIXC_SetPlayBackSpeed(QMIXC_HANDLE handle, const char* speed); /* "vod" */
QMIXC_API int32_t QMIXC_SetPlayBackStartPos(QMIXC_HANDLE handle, int32_t position);
QMIXC_API int32_t QMIXC_SetPlayBackStartTime(QMIXC_HANDLE handle, uint32_t time_low,
                                             uint32_t time_high);

/* ---- older Qav frames: 17-byte header, then video (16) and audio (17)
 * items only; all multi-byte fields big-endian. */
typedef enum QAV_FRAME_TYPE_E {
    QAV_FRAME_AUDIO = 249,
    QAV_FRAME_VIDEO_I = 250,
    QAV_FRAME_VIDEO_P = 251,
    QAV_FRAME_VIDEO_B = 252
} QAV_FRAME_TYPE_E;

enum { QAV_ENCODE_VIDEO_VALID = 1, QAV_ENCODE_AUDIO_VALID = 2 };

typedef struct QavFrameInfo {
    uint32_t frame_type;
    const uint8_t* data;
    uint32_t data_len;
    uint32_t reserved;
    uint64_t timestamp;
} QavFrameInfo;

typedef struct QavEncodeInfo {
    uint32_t flags;
    uint32_t video_codec;
    uint32_t fps_num;
    uint32_t fps_den;
    uint16_t width;
    uint16_t height;
    uint32_t audio_codec; /* wire code */
    uint32_t channels;
    uint32_t sample_rate; /* wire code */
    uint32_t bits;        /* wire code */
} QavEncodeInfo;

QMIXC_API const char* QavGetVersion(void);
/* 23, 32, 17, 17 for types 249 to 252; -1 otherwise. */
QMIXC_API int QavCalcFrameHeaderSize(int frame_type);
QMIXC_API int QavCalcFrameSize(int frame_type, unsigned payload_len);
/* Bytes written, or -1. */
QMIXC_API int QavPackFrameHeader(const QavFrameInfo* frame, const QavEncodeInfo* enc,
                                 uint8_t* buf, unsigned buf_len);
QMIXC_API int QavPackFrame(const QavFrameInfo* frame, const QavEncodeInfo* enc, uint8_t* buf,
                           unsigned buf_len);
/* Payload length, or -1; frame->data points into buf. */
QMIXC_API int QavUnpackFrame(const uint8_t* buf, unsigned len, QavFrameInfo* frame,
                             QavEncodeInfo* enc);

#ifdef __cplusplus
}
#endif

#endif /* QMIXC_QMIXC_H */
