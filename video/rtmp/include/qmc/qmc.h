/* qmc: the RTMP client library of the video stack. This header is its one
 * public face; everything else stays inside the library.
 *
 * A handle plays an RTMP stream (Annex-B video, audio, metadata and custom
 * data through the data callback) or publishes one (QMC_SendFrame). Both
 * callbacks run on the handle's own worker thread, never on the caller's;
 * callbacks of different handles may run at the same time. A buffer handed
 * to a callback belongs to the library and is valid only during the call. */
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

/* A handle is a number handed out once per run (never an address), so a
 * closed handle never names a newer stream: calls on it return -1 (or do
 * nothing) and reach no other stream. */
typedef void* QMC_HANDLE;

/* Event codes of QmcEventCallback. */
enum {
    QMC_EVENTTYPE_CONNECTED = 1,
    QMC_EVENTTYPE_CONNECTFAILED = 2,
    /* The session ended because the handle is being closed (also instead of
     * 2 when a close interrupted the connecting). */
    QMC_EVENTTYPE_DISCONNECTED = 3,
    /* The session ended by itself; text "data timeout" after 30 s without
     * data, otherwise empty. */
    QMC_EVENTTYPE_EXCEPTION_DISCONNECTED = 4,
    /* Publish only: the server asked for a key frame (text NULL). */
    QMC_EVENTTYPE_INSKEYFRAME = 17,
    /* Publish only: the server disabled (18) or enabled (19) video. */
    QMC_EVENTTYPE_VIDEO_DISABLED = 18,
    QMC_EVENTTYPE_VIDEO_ENABLED = 19
};

/* Data types of QmcDataCallback and QMC_SendFrame. Video is Annex-B with
 * four-byte start codes; key frames carry their parameter sets in front. */
enum {
    QMC_DATATYPE_METADATA = 0,  /* a QMC_Metadata_t, length sizeof(QMC_Metadata_t) */
    QMC_DATATYPE_H264_KEY = 1,
    QMC_DATATYPE_H264 = 2,
    QMC_DATATYPE_H265_KEY = 3,
    QMC_DATATYPE_H265 = 4,
    QMC_DATATYPE_G711A = 17,
    QMC_DATATYPE_G711U = 18,
    QMC_DATATYPE_AAC_ADTS = 19,         /* publish: sent with its ADTS header */
    QMC_DATATYPE_AAC_ADTS_STRIPPED = 20, /* publish: sent without it */
    QMC_DATATYPE_AAC = 21,              /* play: one raw AAC frame */
    QMC_DATATYPE_AAC_CONFIG = 22,       /* play: the AudioSpecificConfig */
    QMC_DATATYPE_AAC_META = 23,         /* nAudioDataType of an AAC stream */
    QMC_DATATYPE_QAV_0 = 24,
    QMC_DATATYPE_QAV_1 = 25,
    QMC_DATATYPE_AUDIO_9 = 26,
    QMC_DATATYPE_CUSTOM = 32
};

/* The stream description. Its length is sizeof(QMC_Metadata_t), passed with
 * it and checked by QMC_SendFrame. */
typedef struct QMC_Metadata_t {
    int nVideoWidth;
    int nVideoHeight;
    int nVideoFrameRateNum;
    int nVideoFrameRateDen;
    int nVideoCodecId;       /* 1 H.264, 2 H.265, 0 unknown */
    int nAudioDataType;      /* 17, 18, 23 (AAC) playing; 17 to 20 publishing; 0 none */
    int nAudioSampleRate;
    int nAudioSampleBits;
    int nAudioChannels;
    const char* szPublisherInfo; /* or NULL */
    const char* szPublisherVer;  /* or NULL */
    int nDuration;           /* milliseconds, 0 live */
    int bBravoAtc;           /* publish only */
    int nVideoPayloadMode;   /* publish only: 1 sends video payloads as given */
} QMC_Metadata_t;

typedef void (*QmcEventCallback)(QMC_HANDLE handle, void* user, int event, const char* text);
/* For media both time stamps are the RTMP time stamp in milliseconds; for
 * metadata and custom data both are 0. */
typedef void (*QmcDataCallback)(QMC_HANDLE handle, void* user, int type, const void* data, int len, int ts,
                                int ts2);

/* The library's version text (static storage). */
QMC_API const char* QMC_GetVersion(void);

/* Sets the log level (0 all .. 5 none), the log folder and the size limit in
 * bytes of the folder's "qmc_*.log" files (0 or less: no housekeeping).
 * Logging is off until this is called. */
QMC_API void QMC_EnableLog(int level, const char* dir, int sizeLimit);

/* Installs the callbacks of every handle (NULL: a procedure that does
 * nothing). Takes effect at once, also for running handles. */
QMC_API void QMC_RegisterCallback(QmcEventCallback eventProc, QmcDataCallback dataProc);

/* Starts playing (publish 0) or publishing url. The connection is made by
 * the handle's worker, which reports event 1 or 2. queueSize is the byte
 * limit of the publish frame queue (negative refused). NULL when the handle
 * cannot be made. */
QMC_API QMC_HANDLE QMC_Connect(const char* url, int publish, int queueSize, void* user);

/* -1 when the handle is unknown, idle or stopping; 0 while connecting or
 * when the frame was not taken; otherwise a positive value. On a play
 * handle only QMC_DATATYPE_CUSTOM sends anything. */
QMC_API int QMC_SendFrame(QMC_HANDLE handle, int type, const void* data, int len, int ts, int reserved);

/* Stops and frees the handle; its last event has been delivered when this
 * returns. The bound holds also while the worker is still looking up the
 * server's name (the lookup is left to finish on its own).
 * Called from a callback of the same handle, it cannot wait for the thread
 * it runs on: it logs a line, forgets the handle at once and returns; the
 * worker ends after that callback returns, raises its last event (3 for a
 * session that was running) and frees the stream itself. */
QMC_API void QMC_Close(QMC_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif
