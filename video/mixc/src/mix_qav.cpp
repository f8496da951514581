// The older Qav frame form: a 17-byte header and only the video (16) and
// audio (17) items; plain C names so they stand beside qbmp_sdk's own.
#include "qmixc/qmixc.h"

#include "qav_items.h"
#include "vkos/vkos_console.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kFixedHeader = qbmp_sdk::kQavFixedHeader;
// The 2 is for the type byte and the length byte that stand before each item's value.
constexpr unsigned kVideoItem = 2 + qbmp_sdk::kQavVideoValue;
constexpr unsigned kAudioItem = 2 + qbmp_sdk::kQavAudioValue;

// A range test, so it relies on the four frame types being consecutive from audio to video B. It
// takes the unsigned value, and callers convert to int after it has passed.
bool knownType(uint32_t t)
{
    return t >= QAV_FRAME_AUDIO && t <= QAV_FRAME_VIDEO_B;
}

bool descriptionValid(const QavFrameInfo* f, const QavEncodeInfo* e)
{
    return qbmp_sdk::qavDescriptionValid(f, e);
}

} // namespace

extern "C" {

const char* QavGetVersion(void)
{
    return "libQbmp 0.8(Aug  2 2019  10:58:51)";
}

int QavCalcFrameHeaderSize(int frame_type)
{
    switch (frame_type) {
    case QAV_FRAME_AUDIO: return kFixedHeader + kAudioItem;
    // A key frame describes both streams, so its header holds a video and an audio item; P and B
    // frames have the fixed header alone.
    case QAV_FRAME_VIDEO_I: return kFixedHeader + kVideoItem + kAudioItem;
    case QAV_FRAME_VIDEO_P:
    case QAV_FRAME_VIDEO_B: return kFixedHeader;
    default: return -1;
    }
}

int QavCalcFrameSize(int frame_type, unsigned payload_len)
{
    const int h = QavCalcFrameHeaderSize(frame_type);
    // Keeps the sum within int. For a P frame h is 17, so the longest payload accepted is
    // 2147483630.
    if (h < 0 || payload_len > static_cast<unsigned>(INT32_MAX - h))
        return -1;
    return h + static_cast<int>(payload_len);
}

int QavPackFrameHeader(const QavFrameInfo* f, const QavEncodeInfo* e, uint8_t* buf, unsigned buf_len)
{
    if (!f || !e || !buf || f->data_len == 0 || !knownType(f->frame_type))
        return -1;
    const int hsize = QavCalcFrameHeaderSize(static_cast<int>(f->frame_type));
    if (hsize < 0 || buf_len < static_cast<unsigned>(hsize) || !descriptionValid(f, e))
        return -1;
    const bool key = f->frame_type == QAV_FRAME_VIDEO_I;
    const bool audio = f->frame_type == QAV_FRAME_AUDIO;
    // An item is written only from fields that the caller has marked valid: a key frame needs both
    // flags, an audio frame just the audio one.
    if (key && !(e->flags & QAV_ENCODE_VIDEO_VALID))
        return -1;
    if ((key || audio) && !(e->flags & QAV_ENCODE_AUDIO_VALID))
        return -1;
    qbmp_sdk::qavWriteFixedHeader(buf, *f);
    uint8_t* p = buf + kFixedHeader;
    if (key)
        p = qbmp_sdk::qavWriteVideoItem(p, *e);
    if (key || audio)
        p = qbmp_sdk::qavWriteAudioItem(p, *e);
    // The last byte of the fixed header holds the size of the extension area. It is taken from how
    // far the item writers moved p, so it is set after them; P and B frames get 0.
    buf[16] = static_cast<uint8_t>(p - (buf + kFixedHeader));
    return hsize;
}

int QavPackFrame(const QavFrameInfo* f, const QavEncodeInfo* e, uint8_t* buf, unsigned buf_len)
{
    if (!f || !e || !buf || !f->data || !knownType(f->frame_type))
        return -1;
    // The full size is checked before the header is packed, so buf stays untouched when the frame
    // does not fit. An empty payload is refused by QavPackFrameHeader.
    const int total = QavCalcFrameSize(static_cast<int>(f->frame_type), f->data_len);
    if (total < 0 || buf_len < static_cast<unsigned>(total))
        return -1;
    const int h = QavPackFrameHeader(f, e, buf, buf_len);
    if (h < 0)
        return -1;
    std::memcpy(buf + h, f->data, f->data_len);
    return total;
}

int QavUnpackFrame(const uint8_t* buf, unsigned len, QavFrameInfo* f, QavEncodeInfo* e)
{
    // The loop below is bounded by ext and does not look at len again, so ext has to lie within
    // len here.
    const int ext = qbmp_sdk::qavReadFixedHeader(buf, len, f, e);
    if (ext < 0)
        return -1;
    const uint8_t* p = buf + kFixedHeader;
    const uint8_t* end = p + ext;
    while (p < end) {
        // Every item lies wholly inside the extension area; one that would
        // reach past it makes the frame malformed.
        if (end - p < 2)
            return -1;
        const uint8_t type = p[0];
        const uint8_t* v = p + 2;
        // The two known items are taken by their fixed size, others by
        // their length byte.
        const unsigned need = type == qbmp_sdk::kQavItemVideo ? qbmp_sdk::kQavVideoValue
            : type == qbmp_sdk::kQavItemAudio                 ? qbmp_sdk::kQavAudioValue
                                                              : p[1];
        if (static_cast<unsigned>(end - v) < need)
            return -1;
        if (type == qbmp_sdk::kQavItemVideo) {
            qbmp_sdk::qavReadVideoItem(v, e);
        } else if (type == qbmp_sdk::kQavItemAudio) {
            qbmp_sdk::qavReadAudioItem(v, e);
        } else {
            // An unknown item is reported and skipped by its length byte; the frame remains valid.
            vkos_console_printf(1, "Unknown type\n");
        }
        p = v + need;
    }
    // Checked after the loop, since the items fill in e. The upper limit keeps the returned
    // payload length from turning negative.
    if (!descriptionValid(f, e) || f->data_len > uint32_t(INT32_MAX))
        return -1;
    return static_cast<int>(f->data_len);
}

} // extern "C"
