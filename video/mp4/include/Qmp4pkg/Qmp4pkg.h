/*
 * Qmp4pkg: MP4 package and unpackage library with a qdx frame index.
 *
 * Packages live H.264/H.265 (Annex-B) video and AMR, G.711 or AAC audio into
 * an MP4 file and a qdx frame-index side file, reads MP4 files back frame by
 * frame through their moov or through the qdx index, and repairs a recording
 * whose moov was never written.
 *
 * Conventions: plain C functions; handles are opaque pointers released by the
 * matching close function (null accepted there); results are integers: 1
 * success, 0 nothing done, negative codes as listed per function. The library
 * starts no threads and takes no locks: a handle is used by one thread at a
 * time, different handles may be used from different threads. QP_InitSDK is
 * called before any handle is opened. Diagnostics go to standard output.
 */
#ifndef QMP4PKG_QMP4PKG_H
#define QMP4PKG_QMP4PKG_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QMP4PKG_BUILD)
#    define QMP4PKG_API __declspec(dllexport)
#  else
#    define QMP4PKG_API __declspec(dllimport)
#  endif
#else
#  define QMP4PKG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    QP_RET_OK = 1,              /* done */
    QP_RET_NOTHING = 0,         /* nothing done (track absent, frame skipped, read failed) */
    QP_RET_NOT_FOUND = -1,      /* no such frame / no answer */
    QP_RET_BAD_HANDLE = -2,     /* null handle or argument in a query */
    MP4_RET_BAD_ARG = -9,       /* null handle, null request or frame number 0 */
    MP4_RET_WRITE_FAIL = -10,   /* writing to the MP4 file failed */
    MP4_RET_BAD_FRAME = -12,    /* video frame without start code / malformed sample */
    MP4_RET_FRAME_RANGE = -13,  /* frame number beyond the track */
    MP4_RET_BAD_ADTS = -30      /* AAC frame whose ADTS header does not parse */
};

/* Codec word of QP_OpenPackage: (video << 8) | audio. */
enum {
    QP_VIDEO_H264 = 0x0100,     /* "avc1" (0x0000 also selects H.264) */
    QP_VIDEO_H265 = 0x0200,     /* "hvc1" */
    QP_AUDIO_AMR = 0,           /* "samr", 42-byte frames, 8000 Hz mono */
    QP_AUDIO_ALAW = 1,          /* "alaw", 320-byte frames, 8000 Hz mono */
    QP_AUDIO_ULAW = 2,          /* "ulaw", 320-byte frames, 8000 Hz mono */
    QP_AUDIO_AAC = 3            /* "mp4a", frames handed in with a 7-byte ADTS header */
};

/* Moov placement word of QpPackageInfo. Any other value n: a gap of
   ((n & 0x7FFFFFFF) + 2) * 43800 bytes is reserved for the moov in front of
   the media data. */
#define QP_MOOV_AT_END 0u              /* moov after the media data */
#define QP_MOOV_FASTSTART 0x80000000u  /* media data shifted, moov at the front */

/* Frame record types of QpFrameRecord / QpReadRequest. */
enum {
    QP_FRAME_VIDEO = 1,
    QP_FRAME_AUDIO = 2,
    QP_FRAME_VIDEO_KIND2 = 3    /* video frame the caller marks as a second entry point */
};

/* Video frame kinds reported by the readers. */
enum {
    QP_KIND_OTHER = 0,
    QP_KIND_KEY = 1,
    QP_KIND_2 = 2
};

typedef struct QpAudioInfo {
    uint8_t objectType;     /* AAC audio object type (2 = AAC LC); 0 when not AAC */
    uint8_t channels;
    uint32_t sampleRate;    /* Hz */
} QpAudioInfo;

typedef struct QpPackageInfo {
    int32_t width;
    int32_t height;
    float fps;                    /* must be > 0 when video is packaged */
    const QpAudioInfo* audioInfo; /* AAC stream description, or null */
    uint32_t moovWord;            /* QP_MOOV_AT_END, QP_MOOV_FASTSTART or a gap count */
    int32_t reserved[2];          /* not read; set to 0 */
} QpPackageInfo;

typedef struct QpFrameRecord {
    int32_t type;           /* QP_FRAME_VIDEO, QP_FRAME_VIDEO_KIND2 or QP_FRAME_AUDIO */
    const uint8_t* data;    /* video: Annex-B starting with 00 00 00 01; AAC with ADTS header.
                               The library never writes into this buffer. */
    int32_t size;
    uint32_t reserved;      /* not read */
    uint64_t timestamp;     /* ms; 0 = none, the nominal rate is used */
    uint64_t timestamp2;    /* not read */
} QpFrameRecord;

typedef struct QpReadRequest {
    int32_t type;           /* in: 1 video, 2 audio */
    int32_t frame;          /* in: frame number from 1 */
    const uint8_t* data;    /* out: valid until the next read of that type or the close */
    int32_t size;           /* out */
    uint64_t timestamp;     /* out: ms from the start of the file */
    int32_t kind;           /* out: video 0, 1 (key), 2; audio 0 */
} QpReadRequest;

typedef struct QpUnpkgInfo {
    char videoType[7];      /* e.g. "avc1", zero-terminated */
    uint8_t hasKind2;
    uint32_t width;
    uint32_t height;
    uint32_t videoFrames;
    double fps;
    char audioType[7];      /* e.g. "mp4a", zero-terminated */
    uint8_t rawAac;         /* in: non-zero delivers AAC without ADTS header */
    uint32_t audioFrames;
} QpUnpkgInfo;

typedef struct QpFileInfo {
    uint32_t hasVideo;
    uint32_t hasAudio;
    char videoType[7];
    uint8_t hasKind2;
    uint32_t width;
    uint32_t height;
    double fps;
    uint32_t videoFrames;
    char audioType[7];
    uint8_t rawAac;         /* in: non-zero delivers AAC without ADTS header */
    uint32_t audioFrames;
} QpFileInfo;

typedef struct QpPackage QpPackage;     /* package (writing) handle */
typedef struct QpUnpkg QpUnpkg;         /* MP4 read handle (through the moov) */
typedef struct QpIndexFile QpIndexFile; /* read handle through the qdx index */

/* Global set-up: buffer size of every byte stream opened afterwards (0 = 32768). Returns 1. */
QMP4PKG_API int32_t QP_InitSDK(int32_t bufferSize, int32_t reserved);
QMP4PKG_API void QP_ReleaseSDK(void);

/* Packaging. */
QMP4PKG_API QpPackage* QP_OpenPackage(const QpPackageInfo* info, int32_t hasVideo, int32_t hasAudio,
                                      const char* mp4Path, const char* qdxPath, uint32_t codec,
                                      int32_t reserved);
/* 1 stored (or dropped at the start for synchronisation), 0 skipped,
   MP4_RET_WRITE_FAIL, MP4_RET_BAD_FRAME, MP4_RET_BAD_ADTS. */
QMP4PKG_API int32_t QP_PackageOneFrame(QpPackage* package, const QpFrameRecord* frame);
QMP4PKG_API void QP_ClosePackage(QpPackage* package);
/* QP_ClosePackage with its outcome: 1 when the file is complete (every
   sample and the moov were written), MP4_RET_WRITE_FAIL when some of it
   could not be written (the qdx index, when one was opened, still holds
   every frame that reached the file), 0 for a null package. The handle is
   released either way. */
QMP4PKG_API int32_t QP_ClosePackageChecked(QpPackage* package);

/* Reading through the moov. */
/* out[0] = 1 when the file opens through its moov, else 0; out[1] = 0. Returns 1, or 0 when out is null. */
QMP4PKG_API int32_t QP_CheckFile(const char* mp4Path, int32_t out[2]);
QMP4PKG_API QpUnpkg* QP_OpenUnpkg(const char* mp4Path, QpUnpkgInfo* info, int32_t reserved);
/* 1, 0, MP4_RET_BAD_ARG, MP4_RET_BAD_FRAME, MP4_RET_FRAME_RANGE */
QMP4PKG_API int32_t QP_UnpkgOneFrame(QpUnpkg* handle, QpReadRequest* request);
/* direction 0: previous key frame, otherwise next. Frame number, -1 none, -2 bad handle. */
QMP4PKG_API int32_t QP_UnpkgKeyFrame(QpUnpkg* handle, uint32_t frame, int32_t direction);
QMP4PKG_API int32_t QP_UpkVIdrFrameNo(QpUnpkg* handle, int32_t frame, int32_t* keyOut, int32_t* kind2Out);
QMP4PKG_API int32_t QP_UpkGetAudioInfo(QpUnpkg* handle, QpAudioInfo* info);
QMP4PKG_API int32_t QP_PkgGetAudioSampleId(QpUnpkg* handle, int32_t videoFrame, uint64_t* videoTimeOut,
                                           uint64_t* audioTimeOut);
QMP4PKG_API void QP_CloseUnpkg(QpUnpkg* handle);

/* Reading through the qdx index. */
QMP4PKG_API QpIndexFile* QP_OpenFile(const char* mp4Path, int32_t reserved1, const char* qdxPath,
                                     QpFileInfo* info, int32_t reserved2);
QMP4PKG_API int32_t QP_ReadFile(QpIndexFile* handle, QpReadRequest* request);
QMP4PKG_API int32_t QP_ReadKeyFrame(QpIndexFile* handle, int32_t frame, int32_t direction);
QMP4PKG_API int32_t QP_ReadVIdrFrameNo(QpIndexFile* handle, int32_t frame, int32_t* keyOut, int32_t* kind2Out);
QMP4PKG_API int32_t QP_QdxGetAudioInfo(QpIndexFile* handle, QpAudioInfo* info);
QMP4PKG_API int32_t QP_QdxGetAudioSampleId(QpIndexFile* handle, int32_t videoFrame, uint64_t* videoTimeOut,
                                           uint64_t* audioTimeOut);
QMP4PKG_API void QP_CloseFile(QpIndexFile* handle);

/* Rebuilds a complete MP4 and index from a damaged MP4 and its qdx. 1 or -1. */
QMP4PKG_API int32_t QP_RepairFile(const char* damagedMp4, const char* damagedQdx, const char* newMp4,
                                  const char* newQdx);

#ifdef __cplusplus
}
#endif

#endif
