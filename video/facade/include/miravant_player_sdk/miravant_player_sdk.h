/*
 * miravant_player_sdk: the client's one entry to video.
 *
 * Connect a stream address, show it in a window, hide it, disconnect; record,
 * snapshot and talk back; connection states and query answers come back
 * through one callback.
 *
 * Threads: every function may be called from any thread. The event callback
 * runs on the facade's manager thread while that thread holds the manager
 * lock; the lock is re-entrant, so the callback may call these functions,
 * but it must not wait for another thread that calls them.
 *
 * Results: player ids count from 1 and 0 means failure; operations on an id
 * the facade does not hold return -1 (0 for miravant_player_ios_get_view).
 * Texts are 8-bit; the JSON text passed to the callback belongs to the facade
 * and is valid only while the callback runs (never null, "" when empty).
 */
#ifndef MIRAVANT_PLAYER_SDK_H
#define MIRAVANT_PLAYER_SDK_H

#include <stdbool.h>

#if defined(_WIN32)
#  if defined(MIRAVANT_PLAYER_SDK_BUILD)
#    define MIRAVANT_PLAYER_API __declspec(dllexport)
#  else
#    define MIRAVANT_PLAYER_API __declspec(dllimport)
#  endif
#else
#  define MIRAVANT_PLAYER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Callback: (player id, type, code, json).
 * type 0: 1 connected, 2 connect failed / data time-out, 3 device connection
 *         limit, 4 broken or disconnected, 5 key frames but decoder not
 *         playing, 6 decoder refused frames, 7 video arriving.
 * type 1: record dates (code 0 with "player_record_dates_query" json).
 * type 2: record list (code 0 with "player_records_query" json).
 * type 3: playback position ("player_play_time_pos" / "player_play_file_pos").
 * type 5: recording events 1..8 ("player_record" json).
 * type 6: talk-back 1 connected, 2 failed, 3 broken. */
typedef void (*PlayerEventCallback)(int player, int type, int code, const char* json);

/* Snapshot formats of miravant_player_snapshot. */
#define MIRAVANT_SNAPSHOT_BMP 0
#define MIRAVANT_SNAPSHOT_JPEG 1
#define MIRAVANT_SNAPSHOT_PNG 2

MIRAVANT_PLAYER_API const char* miravant_player_get_version(void);
/* 0, or -1 when the manager thread does not start. */
MIRAVANT_PLAYER_API int miravant_player_init(void);
MIRAVANT_PLAYER_API void miravant_player_release(void);
MIRAVANT_PLAYER_API void miravant_player_reset(void);
/* dir (when not null) becomes the log folder; returns 1 enabled, 0 disabled. */
MIRAVANT_PLAYER_API int miravant_player_log_config(const char* dir, int enable);
/* 0 when callback is null, non-zero otherwise. */
MIRAVANT_PLAYER_API int miravant_player_register_callback(PlayerEventCallback callback);

/* Address kinds: "qbmp...", "rtsp...", "velko...", "rtmp...", an existing
 * local MP4 file, or a cloud-stream JSON text. Returns the player id, 0 on
 * failure (no event is raised for a 0). */
MIRAVANT_PLAYER_API int miravant_player_connect(const char* address, int channel, int stream_type);
MIRAVANT_PLAYER_API int miravant_player_query_record_dates(const char* p2p_info, int channel,
                                                           int stream_type, const char* begin,
                                                           const char* end);
MIRAVANT_PLAYER_API int miravant_player_query_records(const char* p2p_info, int channel,
                                                      int stream_type, const char* begin,
                                                      const char* end);
MIRAVANT_PLAYER_API int miravant_player_play_record(const char* p2p_info, int channel,
                                                    int stream_type, const char* file_name);
/* 0 removed from the decoder, 1 it had no decoder entry, -1 absent. */
MIRAVANT_PLAYER_API int miravant_player_disconnect(int player);
/* window: the native window handle; rectangle in screen coordinates.
 * 0, 1 no decoder entry, -1 absent. */
MIRAVANT_PLAYER_API int miravant_player_show(int player, void* window, int left, int top,
                                             int right, int bottom);
MIRAVANT_PLAYER_API int miravant_player_hide(int player);
MIRAVANT_PLAYER_API int miravant_player_ratio_show(int player, int ratio);
MIRAVANT_PLAYER_API int miravant_player_mute(int player, bool mute);
MIRAVANT_PLAYER_API void miravant_player_close_sound(unsigned int player);
MIRAVANT_PLAYER_API void miravant_player_pause(int player);
MIRAVANT_PLAYER_API void miravant_player_resume(int player);
/* 1 "2X", 2 "4X", 3 "8X", 4 "16X", -1 "1/2X" .. -4 "1/16X", else "1X". */
MIRAVANT_PLAYER_API void miravant_player_set_speed(int player, int speed);
MIRAVANT_PLAYER_API int miravant_player_step(int player);
MIRAVANT_PLAYER_API void miravant_player_skip(int player, const char* date_time);
MIRAVANT_PLAYER_API int miravant_player_file_skip(int player, int position);
MIRAVANT_PLAYER_API int miravant_player_request_i_frame(int player);
/* format MIRAVANT_SNAPSHOT_*; 0 written (or an unknown format: nothing
 * written), 1 the player has no decoder entry, -2 no decoded picture yet,
 * -1 absent. */
MIRAVANT_PLAYER_API int miravant_player_snapshot(int player, int format, const char* path);
/* 0 started, 1 already recording, -1 absent or no recorder. */
MIRAVANT_PLAYER_API int miravant_player_record_start(int player, int unused, const char* dir,
                                                     const char* name);
/* 0 a file was closed, 1 otherwise, -1 absent. */
MIRAVANT_PLAYER_API int miravant_player_record_stop(int player);
MIRAVANT_PLAYER_API int miravant_player_intercom_start(const char* address, int channel);
MIRAVANT_PLAYER_API int miravant_player_intercom_stop(int player);
MIRAVANT_PLAYER_API void miravant_player_android_set_env(int player, int env);
MIRAVANT_PLAYER_API void* miravant_player_ios_get_view(int player);

/* Cloud stream shim: live cloud streams under stream ids of their own
 * (1, 2, 3, ...), carried by the cloud library or moved to QBMP. Procedures
 * run on the cloud or QBMP library's threads. Events: type 0 the open result
 * (error code 0 open; -41 and -34 the stream or device limit, after which the
 * stream moves to QBMP and reports "qbmp ok"), type 1 the stream broke.
 * Frames: type 1 stream information, 2 video, 3 audio, as pxn_client's
 * records (pxnc_stream_info_t, pxnc_video_frame_t, pxnc_audio_frame_t). */
typedef void (*pxnc_streamex_event_proc)(int connection, int stream, int type, int error_code,
                                         const char* text);
typedef void (*pxnc_streamex_frame_proc)(int connection, int stream, int frame_type,
                                         void* record);
MIRAVANT_PLAYER_API int pxnc_streamex_init_module(pxnc_streamex_event_proc event_proc,
                                                  pxnc_streamex_frame_proc frame_proc,
                                                  const char* log_dir);
MIRAVANT_PLAYER_API void pxnc_streamex_release_module(void);
MIRAVANT_PLAYER_API int pxnc_streamex_set_decrypt(int reserved, int stream, const char* config);
MIRAVANT_PLAYER_API int pxnc_streamex_open(int connection, int channel, int stream_type, int flag,
                                           int reserved, const char* qbmp_url, int use_qbmp);
MIRAVANT_PLAYER_API int pxnc_streamex_close(int connection, int stream);
MIRAVANT_PLAYER_API int pxnc_streamex_insert_keyframe(int connection, int stream);
MIRAVANT_PLAYER_API int pxnc_streamex_set_mode(int reserved, int stream, int mode);
MIRAVANT_PLAYER_API int pxnc_streamex_change_stream(int connection, int stream, int stream_type);

#ifdef __cplusplus
}
#endif

#endif
