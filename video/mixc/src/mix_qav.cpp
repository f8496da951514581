// The older Qav frame form: a 17-byte header and only the video (16) and
// audio (17) items; plain C names so they stand beside qbmp_sdk's own.
#include "qmixc/qmixc.h"

#include "qbmp_bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using qbmp_sdk::getU16;
using qbmp_sdk::getU32;
using qbmp_sdk::getU64;
using qbmp_sdk::putU16;
using qbmp_sdk::putU32;
using qbmp_sdk::putU64;

namespace {

constexpr unsigned kFixedHeader = 17;
constexpr uint8_t kTlvVideo = 16;
constexpr uint8_t kTlvAudio = 17;
constexpr unsigned kVideoItem = 9; // type, length, 7 value bytes
constexpr unsigned kAudioItem = 6; // type, length, 4 value bytes

bool knownType(uint32_t t)
{
    return t >= QAV_FRAME_AUDIO && t <= QAV_FRAME_VIDEO_B;
}

bool descriptionValid(const QavFrameInfo* f, const QavEncodeInfo* e)
{
    if (!f->data || f->data_len == 0)
        return false;
    if (e->flags & QAV_ENCODE_VIDEO_VALID)
        return e->fps_num && e->fps_den && e->width && e->height;
    return true;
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
    case QAV_FRAME_VIDEO_I: return kFixedHeader + kVideoItem + kAudioItem;
    case QAV_FRAME_VIDEO_P:
    case QAV_FRAME_VIDEO_B: return kFixedHeader;
    default: return -1;
    }
}

int QavCalcFrameSize(int frame_type, unsigned payload_len)
{
    const int h = QavCalcFrameHeaderSize(frame_type);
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
    if (key && !(e->flags & QAV_ENCODE_VIDEO_VALID))
        return -1;
    if ((key || audio) && !(e->flags & QAV_ENCODE_AUDIO_VALID))
        return -1;
    std::memcpy(buf, "qav", 3);
    buf[3] = static_cast<uint8_t>(f->frame_type);
    putU32(buf + 4, f->data_len);
    putU64(buf + 8, f->timestamp);
    uint8_t* p = buf + kFixedHeader;
    if (key) {
        *p++ = kTlvVideo;
        *p++ = 7;
        *p++ = static_cast<uint8_t>(e->video_codec);
        putU16(p, static_cast<uint16_t>(uint64_t(e->fps_num) * 100u / e->fps_den));
        putU16(p + 2, e->width);
        putU16(p + 4, e->height);
        p += 6;
    }
    if (key || audio) {
        *p++ = kTlvAudio;
        *p++ = 4;
        *p++ = static_cast<uint8_t>(e->channels);
        *p++ = static_cast<uint8_t>(e->bits);
        *p++ = static_cast<uint8_t>(e->audio_codec);
        *p++ = static_cast<uint8_t>(e->sample_rate);
    }
    buf[16] = static_cast<uint8_t>(p - (buf + kFixedHeader));
    return hsize;
}

int QavPackFrame(const QavFrameInfo* f, const QavEncodeInfo* e, uint8_t* buf, unsigned buf_len)
{
    if (!f || !e || !buf || !f->data || !knownType(f->frame_type))
        return -1;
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
    if (!buf || !f || !e || len < kFixedHeader || std::memcmp(buf, "qav", 3) != 0)
        return -1;
    const uint32_t payload = getU32(buf + 4);
    const unsigned ext = buf[16];
    // In 64 bits: a declared length near 4 GiB must not wrap.
    if (uint64_t(kFixedHeader) + ext + payload > len)
        return -1;
    std::memset(f, 0, sizeof *f);
    std::memset(e, 0, sizeof *e);
    f->frame_type = buf[3];
    f->data = buf + kFixedHeader + ext;
    f->data_len = payload;
    f->timestamp = getU64(buf + 8);
    const uint8_t* p = buf + kFixedHeader;
    const uint8_t* end = p + ext;
    while (p < end) {
        // Every item lies wholly inside the extension area; one that would
        // reach past it makes the frame malformed.
        if (end - p < 2)
            return -1;
        const uint8_t type = p[0];
        const uint8_t* v = p + 2;
        const unsigned need = type == kTlvVideo ? 7u : type == kTlvAudio ? 4u : p[1];
        if (static_cast<unsigned>(end - v) < need)
            return -1;
        if (type == kTlvVideo) {
            e->flags |= QAV_ENCODE_VIDEO_VALID;
            e->video_codec = v[0];
            e->fps_num = uint32_t(getU16(v + 1)) * 10u;
            e->fps_den = 1000;
            e->width = getU16(v + 3);
            e->height = getU16(v + 5);
        } else if (type == kTlvAudio) {
            e->flags |= QAV_ENCODE_AUDIO_VALID;
            e->channels = v[0];
            e->bits = v[1];
            e->audio_codec = v[2];
            e->sample_rate = v[3];
        } else {
            std::fputs("Unknown type\n", stdout);
        }
        p = v + need;
    }
    if (!descriptionValid(f, e) || f->data_len > uint32_t(INT32_MAX))
        return -1;
    return static_cast<int>(f->data_len);
}

} // extern "C"
