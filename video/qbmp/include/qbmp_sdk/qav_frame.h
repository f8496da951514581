// Qav frame container: pack and unpack one media frame without a connection.
// Pure data conversion: no state, no threads, no allocation. Every
// multi-byte field on the wire is big-endian.
#ifndef QBMP_SDK_QAV_FRAME_H
#define QBMP_SDK_QAV_FRAME_H

#include <stdint.h>

#include "qbmp_sdk/qbmp_sdk.h"

#ifdef __cplusplus
namespace qbmp_sdk {

enum QAV_FRAME_TYPE_E {
    QAV_FRAME_AUDIO = 249,
    QAV_FRAME_VIDEO_I = 250,
    QAV_FRAME_VIDEO_P = 251,
    QAV_FRAME_VIDEO_B = 252,
    QAV_FRAME_EXTRA = 253
};

enum QAV_ENCRYPT_TYPE_E {
    QAV_ENCRYPT_NONE = 0,
    QAV_ENCRYPT_ON = 1
};

// Flags of QavEncodeInfo.
enum {
    QAV_ENCODE_VIDEO_VALID = 1,
    QAV_ENCODE_AUDIO_VALID = 2
};

struct QavFrameInfo {
    uint32_t frame_type;    // QAV_FRAME_TYPE_E
    const uint8_t* data;    // payload
    uint32_t data_len;
    uint32_t attr;          // 0xFFFFFFFF for none
    uint32_t reserved;
    uint32_t encrypt_value; // value of the encryption item
    uint64_t timestamp;
};

struct QavEncodeInfo {
    uint32_t flags;         // QAV_ENCODE_VIDEO_VALID | QAV_ENCODE_AUDIO_VALID
    uint32_t video_codec;
    uint32_t fps_num;
    uint32_t fps_den;
    uint16_t width;
    uint16_t height;
    uint32_t audio_codec;   // wire code
    uint32_t channels;
    uint32_t sample_rate;   // wire code
    uint32_t bits;          // wire code
    uint32_t encrypt_type;  // QAV_ENCRYPT_TYPE_E
    uint32_t encrypt_method;
};

QBMP_API const char* QavGetVersion();
// Header size (17 + items) for the type; -1 for a type outside 249..253.
QBMP_API int QavCalcFrameHeaderSize(QAV_FRAME_TYPE_E type, QAV_ENCRYPT_TYPE_E encrypt);
QBMP_API int QavCalcFrameSize(QAV_FRAME_TYPE_E type, QAV_ENCRYPT_TYPE_E encrypt,
                              unsigned payload_len);
// Bytes written, or -1.
QBMP_API int QavPackFrameHeader(const QavFrameInfo* frame, const QavEncodeInfo* enc,
                                uint8_t* buf, unsigned buf_len);
QBMP_API int QavPackFrame(const QavFrameInfo* frame, const QavEncodeInfo* enc, uint8_t* buf,
                          unsigned buf_len);
// Payload length, or -1. frame->data points into buf.
QBMP_API int QavUnpackFrame(const uint8_t* buf, unsigned len, QavFrameInfo* frame,
                            QavEncodeInfo* enc);

} // namespace qbmp_sdk
#endif

#endif // QBMP_SDK_QAV_FRAME_H
