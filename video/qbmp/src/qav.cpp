/*
 * Converts between a media frame and its wire form: a 17-byte fixed header, a run of
 * type-length-value items, then the payload. Packing computes the size first, checks it against
 * the caller's buffer, writes header and items, and copies the payload last. Unpacking reads the
 * fixed header, walks the items to fill the two info structures, and validates the result at the
 * end. The size table and the item writers describe the same layout and must change together.
 */
#include "qbmp_sdk/qav_frame.h"

#include "qav_items.h"
#include "qbmp_bytes.h"
#include "vkos/vkos_console.h"

#include <cstdio>
#include <cstring>

namespace qbmp_sdk {

namespace {

constexpr unsigned kFixedHeader = kQavFixedHeader;
constexpr uint8_t kTlvAttr = 9;
constexpr uint8_t kTlvVideo = kQavItemVideo;
constexpr uint8_t kTlvAudio = kQavItemAudio;
constexpr uint8_t kTlvCrypt = 18;

// A range test is enough because the type codes 249 to 253 have no gaps.
bool knownType(uint32_t t)
{
    return t >= QAV_FRAME_AUDIO && t <= QAV_FRAME_EXTRA;
}

bool descriptionValid(const QavFrameInfo* f, const QavEncodeInfo* e)
{
    return qavDescriptionValid(f, e);
}

} // namespace

const char* QavGetVersion()
{
    return "libQbmp 0.8(Feb  4 2021  18:06:35)";
}

// Each item costs two bytes plus its value: attribute 6, video 9, audio 6, encryption 8. A key
// frame carries both the video and the audio item, so it takes 38 bytes, or 46 when encrypted.
int QavCalcFrameHeaderSize(QAV_FRAME_TYPE_E type, QAV_ENCRYPT_TYPE_E encrypt)
{
    int size;
    switch (static_cast<uint32_t>(type)) {
    case QAV_FRAME_AUDIO: size = 17 + 6 + 6; break;
    case QAV_FRAME_VIDEO_I: size = 17 + 6 + 9 + 6; break;
    case QAV_FRAME_VIDEO_P:
    case QAV_FRAME_VIDEO_B:
    case QAV_FRAME_EXTRA: size = 17 + 6; break;
    default: return -1;
    }
    if (encrypt == QAV_ENCRYPT_ON)
        size += 8;
    return size;
}

int QavCalcFrameSize(QAV_FRAME_TYPE_E type, QAV_ENCRYPT_TYPE_E encrypt, unsigned payload_len)
{
    int h = QavCalcFrameHeaderSize(type, encrypt);
    if (h < 0)
        return -1;
    // Compares before adding so that the sum cannot overflow int. With a 23-byte header the
    // largest payload accepted is 2147483624.
    if (payload_len > static_cast<unsigned>(INT32_MAX - h))
        return -1;
    return h + static_cast<int>(payload_len);
}

int QavPackFrameHeader(const QavFrameInfo* f, const QavEncodeInfo* e, uint8_t* buf, unsigned buf_len)
{
    if (!f || !e || !buf || f->data_len == 0 || !knownType(f->frame_type))
        return -1;
    const auto type = static_cast<QAV_FRAME_TYPE_E>(f->frame_type);
    // Any encrypt_type other than QAV_ENCRYPT_ON is packed as unencrypted.
    const auto crypt = e->encrypt_type == QAV_ENCRYPT_ON ? QAV_ENCRYPT_ON : QAV_ENCRYPT_NONE;
    const int hsize = QavCalcFrameHeaderSize(type, crypt);
    // The size check has to precede the first write, as the item writing below does no bounds
    // checks of its own.
    if (hsize < 0 || buf_len < static_cast<unsigned>(hsize) || !descriptionValid(f, e))
        return -1;
    qbmp_sdk::qavWriteFixedHeader(buf, *f);
    uint8_t* p = buf + kFixedHeader;
    *p++ = kTlvAttr;
    *p++ = 4;
    putU32(p, f->attr);
    p += 4;
    if (type == QAV_FRAME_VIDEO_I) {
        // A key frame needs both valid flags, so flags must contain 3. When one is missing the
        // call fails after part of buf has already been written.
        if (!(e->flags & QAV_ENCODE_VIDEO_VALID))
            return -1;
        p = qavWriteVideoItem(p, *e);
    }
    if (type == QAV_FRAME_AUDIO || type == QAV_FRAME_VIDEO_I) {
        if (!(e->flags & QAV_ENCODE_AUDIO_VALID))
            return -1;
        p = qavWriteAudioItem(p, *e);
    }
    if (crypt == QAV_ENCRYPT_ON) {
        *p++ = kTlvCrypt;
        *p++ = 6;
        *p++ = 1;
        *p++ = static_cast<uint8_t>(e->encrypt_method);
        putU32(p, f->encrypt_value);
        p += 4;
    }
    // Byte 16 holds the length of the items alone, known only once they are written: 21 for a
    // plain key frame, 29 for an encrypted one.
    buf[16] = static_cast<uint8_t>(p - (buf + kFixedHeader));
    return hsize;
}

int QavPackFrame(const QavFrameInfo* f, const QavEncodeInfo* e, uint8_t* buf, unsigned buf_len)
{
    if (!f || !e || !buf || !f->data || !knownType(f->frame_type))
        return -1;
    const auto crypt = e->encrypt_type == QAV_ENCRYPT_ON ? QAV_ENCRYPT_ON : QAV_ENCRYPT_NONE;
    // Covers header and payload together, so a buffer that is too short for the payload is refused
    // before anything is written. An empty payload is left for QavPackFrameHeader to refuse.
    const int total = QavCalcFrameSize(static_cast<QAV_FRAME_TYPE_E>(f->frame_type), crypt, f->data_len);
    if (total < 0 || buf_len < static_cast<unsigned>(total))
        return -1;
    const int h = QavPackFrameHeader(f, e, buf, buf_len);
    if (h < 0)
        return -1;
    std::memcpy(buf + h, f->data, f->data_len);
    return h + static_cast<int>(f->data_len);
}

int QavUnpackFrame(const uint8_t* buf, unsigned len, QavFrameInfo* f, QavEncodeInfo* e)
{
    const int ext = qbmp_sdk::qavReadFixedHeader(buf, len, f, e);
    if (ext < 0)
        return -1;
    // Stands for "no attribute" and remains when the frame has no such item.
    f->attr = 0xFFFFFFFFu;
    const uint8_t* p = buf + kFixedHeader;
    const uint8_t* end = p + ext;
    while (p < end) {
        // An item needs its two header bytes and its value inside the area;
        // one that reaches past the end makes the frame malformed.
        if (end - p < 2)
            return -1;
        const uint8_t type = p[0];
        const uint8_t vlen = p[1];
        const uint8_t* v = p + 2;
        // Known items have a fixed value size and the length byte is not consulted for them. An
        // unknown item is skipped by its length byte, so a length of 3 moves p five bytes on.
        unsigned need;
        switch (type) {
        case kTlvAttr: need = 4; break;
        case kTlvVideo: need = kQavVideoValue; break;
        case kTlvAudio: need = kQavAudioValue; break;
        case kTlvCrypt: need = 6; break;
        default: need = vlen; break;
        }
        if (static_cast<unsigned>(end - v) < need)
            return -1;
        switch (type) {
        case kTlvAttr:
            f->attr = getU32(v);
            break;
        case kTlvVideo:
            qavReadVideoItem(v, e);
            break;
        case kTlvAudio:
            qavReadAudioItem(v, e);
            break;
        case kTlvCrypt:
            e->encrypt_type = v[0];
            e->encrypt_method = v[1];
            f->encrypt_value = getU32(v + 2);
            break;
        default:
            vkos_console_printf(1, "Unknown type\n");
            break;
        }
        p = v + need;
    }
    // Runs after the walk because the items fill in the description being checked. The length
    // limit keeps the returned int from turning negative. On -1 the output structures may already
    // be partly filled.
    if (!descriptionValid(f, e) || f->data_len > uint32_t(INT32_MAX))
        return -1;
    return static_cast<int>(f->data_len);
}

} // namespace qbmp_sdk
