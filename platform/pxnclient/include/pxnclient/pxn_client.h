/*
 * pxn_client: the cloud connection library the player facade drives for
 * cameras reached through the cloud (connection, live streams, playback,
 * talk-back, record queries and commands).
 *
 * This machine has no cloud: the stand-in (vkpxnclient) sets up, hands out
 * connection ids and then reports that the cloud cannot be reached. Tests
 * link the scriptable double (vkpxnclient_double) instead, which implements
 * this same header.
 *
 * Threads: every procedure is called on a thread of the library's own, never
 * on the caller's thread inside a call. Pointers handed to a procedure are
 * valid only during the call. Results: 0 or a non-negative id on success, a
 * negative PXN_ERRORCODE_ value on failure.
 */
#ifndef PXNCLIENT_PXN_CLIENT_H
#define PXNCLIENT_PXN_CLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes carried by results and events. */
enum {
    PXN_ERRORCODE_OK = 0,
    PXN_ERRORCODE_FAILED = -1,
    PXN_ERRORCODE_TIMEOUT = -4,
    PXN_ERRORCODE_DATA_TIMEOUT = -8,
    PXN_ERRORCODE_CONNECT_FAILED = -9,
    PXN_ERRORCODE_USER_VERIFY_FAILED = -10,
    PXN_ERRORCODE_DISCONNECTED = -28,
    PXN_ERRORCODE_OVER_LIMIT = -34,
    PXN_ERRORCODE_STREAM_OVER_LIMIT = -41
};

/* Event types. Connection: 1 the result of connecting (code 0 connected),
 * 3 the connection broke. Stream, vod and chat: 0 the result of opening
 * (code 0 open), 1 the stream, vod or chat broke or ended. */
enum {
    PXNC_EVENT_OPEN = 0,
    PXNC_EVENT_CONNECT = 1,
    PXNC_EVENT_BROKEN = 1,
    PXNC_EVENT_CONN_BROKEN = 3
};

/* Frame types handed to the frame procedures. */
enum {
    PXNC_FRAME_STREAM_INFO = 1, /* record: pxnc_stream_info_t */
    PXNC_FRAME_VIDEO = 2,       /* record: pxnc_video_frame_t */
    PXNC_FRAME_AUDIO = 3        /* record: pxnc_audio_frame_t */
};

/* Video frame kinds. */
enum { PXNC_VIDEO_KEY = 1, PXNC_VIDEO_P = 2, PXNC_VIDEO_B = 3 };

/* Command of the stream-key exchange: the facade sends its public key, the
 * camera answers with the RSA-OAEP-encrypted stream-key text. */
#define PXNC_CMD_CRYPT_PW 1031

/* Capacities of the caller-owned query results. */
#define PXNC_MAX_REC_FILES 256
#define PXNC_MAX_REC_DATES 400
#define PXNC_REC_TEXT_LEN 128

/* Stream information: video codec 1 H.264, 2 H.265; frames per second times
 * 10000; audio codec 1 G.711 A-law, 2 G.711 mu-law, 4 AMR, other PCM. */
typedef struct pxnc_stream_info {
    int32_t video_codec;
    int32_t width;
    int32_t height;
    int32_t fps_x10000;
    int32_t audio_codec;
    int32_t channels;
    int32_t sample_rate;
    int32_t bits;
    int32_t reserved[3];
} pxnc_stream_info_t;

typedef struct pxnc_video_frame {
    int32_t kind; /* PXNC_VIDEO_* */
    uint8_t* data;
    int32_t size;
    int32_t reserved;
    uint64_t timestamp; /* ms */
} pxnc_video_frame_t;

typedef struct pxnc_audio_frame {
    uint8_t* data;
    int32_t size;
    uint32_t timestamp_low;
    uint32_t timestamp_high;
} pxnc_audio_frame_t;

/* Audio of a chat as the camera announces it (codec as in stream info). */
typedef struct pxnc_audio_param {
    int32_t codec;
    int32_t channels;
    int32_t sample_rate;
    int32_t bits;
} pxnc_audio_param_t;

/* A date and time as the library takes it (local time). */
typedef struct pxnc_datetime {
    int32_t year, month, day, hour, minute, second, millisecond;
} pxnc_datetime_t;

/* One relay node of a connection. */
typedef struct pxnc_mts_node {
    const char** addrs;
    int32_t addr_count;
    int32_t udp_port;
    int32_t tcp_port;
    int32_t node_type;
    int32_t addr_type;
} pxnc_mts_node_t;

/* A record query: channel and stream type count from 1. */
typedef struct pxnc_rec_query {
    int32_t channel;
    int32_t stream_type;
    pxnc_datetime_t begin;
    pxnc_datetime_t end;
} pxnc_rec_query_t;

/* One recording: type is a letter, 'A' alarm, 'M' motion, 'N' normal,
 * 'T' time. Texts are zero-terminated within their fields. */
typedef struct pxnc_rec_file {
    char file_name[PXNC_REC_TEXT_LEN];
    char file_info[PXNC_REC_TEXT_LEN];
    uint64_t file_size;
    pxnc_datetime_t begin;
    int32_t duration_ms;
    int32_t type;
} pxnc_rec_file_t;

typedef struct pxnc_rec_file_list {
    int32_t count; /* entries filled, at most PXNC_MAX_REC_FILES */
    pxnc_rec_file_t files[PXNC_MAX_REC_FILES];
} pxnc_rec_file_list_t;

typedef struct pxnc_rec_date {
    int32_t year, month, day;
} pxnc_rec_date_t;

typedef struct pxnc_rec_date_list {
    int32_t count; /* entries filled, at most PXNC_MAX_REC_DATES */
    pxnc_rec_date_t dates[PXNC_MAX_REC_DATES];
} pxnc_rec_date_list_t;

/* Procedures. */
typedef void (*pxnc_connect_event_proc)(int conn, int type, int reserved, int error_code,
                                        const char* text);
typedef void (*pxnc_stream_event_proc)(int conn, int stream, int type, int error_code,
                                       const char* text, int user_key);
typedef void (*pxnc_stream_frame_proc)(int conn, int reserved, int frame_type, void* record,
                                       int user_key);
typedef void (*pxnc_vod_event_proc)(int conn, int vod, int type, int error_code);
typedef void (*pxnc_frame_proc)(int conn, int reserved, int frame_type, void* record);
typedef void (*pxnc_chat_event_proc)(int conn, int chat, int type, int error_code,
                                     const pxnc_audio_param_t* audio);
typedef void (*pxnc_chat_data_proc)(int conn, int reserved, const uint8_t* data, int length,
                                    uint32_t timestamp_low, uint32_t timestamp_high);
typedef void (*pxnc_cmd_notify_proc)(int conn, int command, const uint8_t* data, int length);

/* Library. */
int pxnc_init_sdk(const char* work_dir, int flags, const char* app_name, int reserved1,
                  int reserved2);
int pxnc_reset_sdk(void);
int pxnc_enable_log(int level, const char* dir, int output);
int pxnc_register_callbacks(pxnc_connect_event_proc proc);

/* Connections: an id (0 or more), then the relay list; the result arrives
 * as a connection event of type 1. */
int pxnc_connect_by_skyvault(const char* device_id, const char* user, const char* password,
                             int mode, int flags);
int pxnc_set_conn_mts_list(int conn, int kind, const pxnc_mts_node_t* nodes, int count,
                           const char* token, int token_length);
int pxnc_close_conn(int conn, int flags);

/* Live streams; user_key comes back with every event and frame. */
int pxnc_stream_init_module(pxnc_stream_event_proc event_proc, pxnc_stream_frame_proc frame_proc);
int pxnc_stream_release_module(void);
int pxnc_stream_open(int conn, int channel, int stream_type, int flag, int want_audio,
                     int user_key);
int pxnc_stream_close(int conn, int stream);
int pxnc_stream_insert_keyframe(int conn, int stream);
int pxnc_stream_set_mode(int conn, int stream, int mode);

/* Playback of recordings. speed: 0 pause, 1 normal, 2..32 faster, -2..-32
 * slower (1/2 .. 1/32). */
int pxnc_vod2_init_module(pxnc_vod_event_proc event_proc, pxnc_frame_proc frame_proc);
int pxnc_vod2_open(int conn, int channel, int kind, const pxnc_datetime_t* start);
int pxnc_vod2_close(int conn, int vod);
int pxnc_vod2_set_speed(int conn, int vod, int speed);
int pxnc_vod2_skip_to(int conn, int vod, const pxnc_datetime_t* when);

/* Talk-back. */
int pxnc_chat_init_module(pxnc_chat_event_proc event_proc, pxnc_chat_data_proc data_proc);
int pxnc_chat_release_module(void);
int pxnc_chat_open(int conn, int channel);
int pxnc_chat_close(int conn, int chat);
int pxnc_chat_write(int conn, int chat, const uint8_t* data, int length, uint32_t timestamp_low,
                    uint32_t timestamp_high);

/* Commands and record queries. The lists are filled by the call. */
int pxnc_cmd_init_module(pxnc_cmd_notify_proc proc);
int pxnc_cmd_release_module(void);
int pxnc_cmd_send_notify(int conn, int command, const void* data, int length, int reserved1,
                         int reserved2);
int pxnc_cmd_get_rec_file_list(int conn, int kind, const pxnc_rec_query_t* query,
                               pxnc_rec_file_list_t* result);
int pxnc_cmd_get_rec_file_date_list(int conn, const pxnc_rec_query_t* query,
                                    pxnc_rec_date_list_t* result);

#ifdef __cplusplus
}
#endif

#endif /* PXNCLIENT_PXN_CLIENT_H */
