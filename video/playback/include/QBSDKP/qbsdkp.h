/*
 * QBSDKP - the playback engine's flat C interface.
 *
 * The host creates one engine player per stream (QBSP_CreatePlayer), opens it
 * with the 96-byte stream header (QBSP_OpenStream), writes compressed frames
 * into it (QBSP_WriteToStreamOneFrame) and binds views of the player to its
 * own windows (QBSP_CreateVideoPreview). The engine decodes, paces and draws.
 *
 * Threads: every export may be called from any host thread. The engine runs a
 * main-work thread (pacing and decoding), a render thread (all SDL video work,
 * the video and state callbacks, post-process plug-ins) and a log thread.
 * Exports that touch SDL objects post a task to the render thread and return.
 *
 * Results: bool results are false for a refused call (an index out of range
 * included); index results are -1 when nothing could be handed out. No C++
 * exception crosses this interface.
 */
#ifndef QBSDKP_QBSDKP_H
#define QBSDKP_QBSDKP_H

#include <stdint.h>
#include <string.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(QBSDKP_BUILDING)
#define QBSDKP_API __attribute__((visibility("default")))
#else
#define QBSDKP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- limits and codes ---------------------------------------------------- */

#define QBSP_PLAYER_MAX_NUMBER 256
#define QBSP_VIEW_MAX_NUMBER 5
#define QBSP_ICON_MAX_NUMBER 5
#define QBSP_POSTPROCESS_MAX_NUMBER 10
#define QBSP_RECT_LIST_MAX 64

/* frame types of QBSP_WriteToStreamOneFrame */
#define QBSP_FRAME_AUDIO 0
#define QBSP_FRAME_VIDEO_KEY 1
#define QBSP_FRAME_VIDEO 2

/* state callback types */
#define QBSP_STATE_BITMAP_READY 1

/* log levels of QBSP_ConfigLog */
#define QBSP_LOG_ALL 0
#define QBSP_LOG_DEBUG 1
#define QBSP_LOG_INFO 2
#define QBSP_LOG_NOTIFY 3
#define QBSP_LOG_WARNING 4
#define QBSP_LOG_ERROR 5
#define QBSP_LOG_NONE 6

/* ---- stream header -------------------------------------------------------
 * The 96-byte record that opens every stream. On the wire it is little-endian
 * with fixed offsets; the struct below is only the host-side form and is never
 * copied as raw memory: use StreamHeader_Write / StreamHeader_Read.
 *
 *   0  32 bytes reserved        52 u16 audio codec (0 PCM, 1 AMR, 2 G.711 A-law, 3 G.711 mu-law)
 *  32  "QFH"                    54 u16 audio sample rate (Hz)
 *  35  u8 format byte (1)       56 u16 audio channels
 *  36  u8 format byte (4)       58 u16 audio bits per sample
 *  37  u8 reserved              60 u32 frame count (0 unless known, e.g. a file)
 *  38  u16 video codec (0 QENC04, 1 H.264, 2 H.265)
 *  40  u16 has audio (1 yes)    64 i32 format word (3)
 *  42  u16 reserved             68 28 bytes reserved
 *  44  u16 width, 46 u16 height, 48 u16 frame-rate numerator, 50 u16 denominator
 */
#define QBSP_STREAM_HEADER_SIZE 96
#define QBSP_VIDEO_CODEC_QENC04 0
#define QBSP_VIDEO_CODEC_H264 1
#define QBSP_VIDEO_CODEC_H265 2
#define QBSP_AUDIO_CODEC_PCM 0
#define QBSP_AUDIO_CODEC_AMR 1
#define QBSP_AUDIO_CODEC_G711A 2
#define QBSP_AUDIO_CODEC_G711U 3

typedef struct StreamHeader {
  uint8_t formatByte1;   /* offset 35, written 1 */
  uint8_t formatByte2;   /* offset 36, written 4 */
  uint16_t videoCodec;   /* offset 38 */
  uint16_t hasAudio;     /* offset 40 */
  uint16_t width;        /* offset 44 */
  uint16_t height;       /* offset 46 */
  uint16_t fpsNum;       /* offset 48 */
  uint16_t fpsDen;       /* offset 50 */
  uint16_t audioCodec;   /* offset 52 */
  uint16_t sampleRate;   /* offset 54 */
  uint16_t channels;     /* offset 56 */
  uint16_t bits;         /* offset 58 */
  uint32_t frameCount;   /* offset 60 */
  int32_t formatWord;    /* offset 64, written 3 */
} StreamHeader;

/* The defaults a stream header starts from: H.264 1280x720 25/1 with
 * G.711 mu-law 8000 Hz mono 16-bit audio. */
static inline void StreamHeader_Init(StreamHeader* h) {
  memset(h, 0, sizeof(*h));
  h->formatByte1 = 1;
  h->formatByte2 = 4;
  h->videoCodec = QBSP_VIDEO_CODEC_H264;
  h->hasAudio = 1;
  h->width = 1280;
  h->height = 720;
  h->fpsNum = 25;
  h->fpsDen = 1;
  h->audioCodec = QBSP_AUDIO_CODEC_G711U;
  h->sampleRate = 8000;
  h->channels = 1;
  h->bits = 16;
  h->formatWord = 3;
}

static inline void StreamHeader_PutU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)(v & 0xff);
  p[1] = (uint8_t)(v >> 8);
}
static inline void StreamHeader_PutU32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v & 0xff);
  p[1] = (uint8_t)((v >> 8) & 0xff);
  p[2] = (uint8_t)((v >> 16) & 0xff);
  p[3] = (uint8_t)(v >> 24);
}
static inline uint16_t StreamHeader_GetU16(const uint8_t* p) {
  return (uint16_t)(p[0] | (p[1] << 8));
}
static inline uint32_t StreamHeader_GetU32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}

/* Writes the 96 wire bytes (reserved bytes zero). */
static inline void StreamHeader_Write(const StreamHeader* h, uint8_t out[QBSP_STREAM_HEADER_SIZE]) {
  memset(out, 0, QBSP_STREAM_HEADER_SIZE);
  out[32] = 'Q';
  out[33] = 'F';
  out[34] = 'H';
  out[35] = h->formatByte1;
  out[36] = h->formatByte2;
  StreamHeader_PutU16(out + 38, h->videoCodec);
  StreamHeader_PutU16(out + 40, h->hasAudio);
  StreamHeader_PutU16(out + 44, h->width);
  StreamHeader_PutU16(out + 46, h->height);
  StreamHeader_PutU16(out + 48, h->fpsNum);
  StreamHeader_PutU16(out + 50, h->fpsDen);
  StreamHeader_PutU16(out + 52, h->audioCodec);
  StreamHeader_PutU16(out + 54, h->sampleRate);
  StreamHeader_PutU16(out + 56, h->channels);
  StreamHeader_PutU16(out + 58, h->bits);
  StreamHeader_PutU32(out + 60, h->frameCount);
  StreamHeader_PutU32(out + 64, (uint32_t)h->formatWord);
}

/* Reads the wire bytes; 0 on success, -1 for a null pointer, a length under
 * 96 or a missing "QFH" magic. Codec values are not judged here. */
static inline int StreamHeader_Read(const void* data, int length, StreamHeader* h) {
  const uint8_t* p = (const uint8_t*)data;
  if (!p || !h || length < QBSP_STREAM_HEADER_SIZE) return -1;
  if (p[32] != 'Q' || p[33] != 'F' || p[34] != 'H') return -1;
  h->formatByte1 = p[35];
  h->formatByte2 = p[36];
  h->videoCodec = StreamHeader_GetU16(p + 38);
  h->hasAudio = StreamHeader_GetU16(p + 40);
  h->width = StreamHeader_GetU16(p + 44);
  h->height = StreamHeader_GetU16(p + 46);
  h->fpsNum = StreamHeader_GetU16(p + 48);
  h->fpsDen = StreamHeader_GetU16(p + 50);
  h->audioCodec = StreamHeader_GetU16(p + 52);
  h->sampleRate = StreamHeader_GetU16(p + 54);
  h->channels = StreamHeader_GetU16(p + 56);
  h->bits = StreamHeader_GetU16(p + 58);
  h->frameCount = StreamHeader_GetU32(p + 60);
  h->formatWord = (int32_t)StreamHeader_GetU32(p + 64);
  return 0;
}

/* ---- records ------------------------------------------------------------- */

/* A rectangle in the host's coordinates; only differences are used. */
typedef struct QbspRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} QbspRect;

/* A timed list of rectangles drawn into the picture whose pts matches. */
typedef struct QbspRectList {
  uint64_t timestamp;                    /* in the units of the pictures' pts */
  QbspRect rects[QBSP_RECT_LIST_MAX];
  int32_t count;                         /* rectangles in use, 0..64 */
  uint32_t color;                        /* 0x00RRGGBB */
} QbspRectList;

/* On-screen-display record: stored on the view, not drawn. */
typedef struct QbspOsdInfo {
  const char* text;   /* zero-terminated; null is stored as empty */
  int32_t values[4];
} QbspOsdInfo;

/* The picture handed to post-process plug-ins (planar YUV 4:2:0). */
typedef struct QbspPostProcessFrame {
  int width;
  int height;
  int strideY;
  int strideU;
  int strideV;
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
} QbspPostProcessFrame;

/* ---- callbacks ----------------------------------------------------------- */

/* Every presented picture, on the render thread, before drawing. The planes
 * are valid only during the call. */
typedef void (*QbspVideoCallback)(int player, const uint8_t* y, const uint8_t* u,
                                  const uint8_t* v, int yStride, int uvStride, int width,
                                  int height);
/* Type 1 (QBSP_STATE_BITMAP_READY) on the render thread once a read-back
 * asked for with QBSP_GetBitmap has been written into the host's buffer. */
typedef void (*QbspStateCallback)(int player, int type);
/* The last presented picture, on the caller's thread of QBSP_Screenshot,
 * before it returns. */
typedef void (*QbspScreenshotCallback)(int player, const uint8_t* y, const uint8_t* u,
                                       const uint8_t* v, int yStride, int uvStride, int width,
                                       int height);

/* Post-process plug-in entry points (looked up by these names). */
typedef int (*QbspInitPostProcessFn)(int);
typedef uint64_t (*QbspCreatePostProcessInstanceFn)(void);
typedef int (*QbspDoPostProcessFn)(uint64_t instance, QbspPostProcessFrame* frame);
typedef void (*QbspDestoryPostProcessInstanceFn)(uint64_t instance);
typedef void (*QbspReleasePostProcessFn)(void);

/* ---- engine and player table --------------------------------------------- */

QBSDKP_API bool QBSP_InitSDK(void);
QBSDKP_API bool QBSP_ReleaseSDK(void);
/* A non-empty directory moves the log to directory + "/QBSDKP.log". */
QBSDKP_API void QBSP_ConfigLog(int level, const char* directory);
QBSDKP_API void QBSP_SetCallBack(QbspVideoCallback video, QbspStateCallback state);
QBSDKP_API bool QBSP_SetDefaultFrameControlMode(int mode);
/* 0..255, or -1 when all slots are in use. */
QBSDKP_API int QBSP_CreatePlayer(void);
QBSDKP_API bool QBSP_ReleasePlayer(int player);
QBSDKP_API void QBSP_UpdateMainThread(void);

/* ---- stream and playback ------------------------------------------------- */

/* header: the 96 wire bytes of a StreamHeader (see StreamHeader_Write). */
QBSDKP_API bool QBSP_OpenStream(int player, const void* header, int length);
QBSDKP_API bool QBSP_CloseStream(int player);
/* type: QBSP_FRAME_*; video data is one Annex-B access unit. False only when
 * no stream is open. */
QBSDKP_API bool QBSP_WriteToStreamOneFrame(int player, int type, const void* data, int size,
                                           uint64_t dts, uint64_t pts);
QBSDKP_API bool QBSP_SetFrameControlMode(int player, int mode);
/* 0.25, 0.5, 0.75, 1, 2, 4, 6 or 8. */
QBSDKP_API bool QBSP_SetPlaySpeed(int player, float speed);
QBSDKP_API bool QBSP_SetAudioPreview(int player, bool on);

/* ---- views and pictures -------------------------------------------------- */

/* hwnd: the host window (an X11 window id on Linux). 0..4 or -1. */
QBSDKP_API int QBSP_CreateVideoPreview(int player, void* hwnd, const QbspRect* rect,
                                       bool preview);
QBSDKP_API bool QBSP_SetViewPreview(int player, int view, const QbspRect* rect, bool preview);
QBSDKP_API bool QBSP_SetViewRatioPreview(int player, int view, bool keepRatio);
/* Releases every view of the player. */
QBSDKP_API bool QBSP_ReleaseVideoPreview(int player, int view);
QBSDKP_API bool QBSP_ZoomView(int player, const QbspRect* rect);
QBSDKP_API bool QBSP_ZoomViewEx(int player, int view, const QbspRect* rect);
QBSDKP_API bool QBSP_SetImageRect(int player, const QbspRect* rect);
QBSDKP_API bool QBSP_SetImageRectEx(int player, int view, const QbspRect* rect);
QBSDKP_API bool QBSP_RefreshWindow(int player);
QBSDKP_API bool QBSP_RefreshWindowEx(int player, int view);
QBSDKP_API bool QBSP_GetBitmapSize(int player, int view, int* width, int* height);
/* One-shot read-back of the next drawn picture as ABGR8888 into buffer, which
 * must hold width * height * 4 bytes of QBSP_GetBitmapSize; the state
 * callback reports it with type 1. */
QBSDKP_API bool QBSP_GetBitmap(int player, int view, void* buffer);
QBSDKP_API bool QBSP_Screenshot(int player, QbspScreenshotCallback callback);
QBSDKP_API int QBSDKP_GetIOSView(int player, int view);

/* ---- overlays and view extras -------------------------------------------- */

QBSDKP_API bool QBSP_SetRectList(int player, const QbspRectList* list);
QBSDKP_API bool QBSP_EnableTlvOverlay(int player, bool on);
/* pixels: ABGR8888 rows of pitch bytes. 0..4 or -1. */
QBSDKP_API int QBSP_AddIconData(int player, int view, const void* pixels, int pitch, int width,
                                int height, const QbspRect* where);
QBSDKP_API bool QBSP_RemIconData(int player, int view, int icon);
QBSDKP_API bool QBSP_SetOSD(int player, int view, const QbspOsdInfo* osd);
QBSDKP_API bool QBSP_SetVideoCrop(int player, int crop);
QBSDKP_API bool QBSP_SetVideoCropEx(int player, int view, int crop);

/* ---- post-process plug-ins ----------------------------------------------- */

/* 0..9, or -1 when no slot is free or the library cannot be used. */
QBSDKP_API int QBSP_AddPostProcess(const char* libraryPath, const char* name);
QBSDKP_API int QBSP_RemovePostProcess(int slot);

/* ---- voice entry points kept for callers; they do nothing ----------------- */

QBSDKP_API int QBSDKP_GenSoundWave(const char* content, int length);
QBSDKP_API int QBSDKP_PlayVoice(int a, int b, int c);
QBSDKP_API int QBSDKP_StartVoice(int a, int b, int c, int d, int e);
QBSDKP_API int QBSDKP_StopVoice(void);
QBSDKP_API int QBSDKP_StopSoundWave(void);

#ifdef __cplusplus
}
#endif

#endif /* QBSDKP_QBSDKP_H */
