// The parts of a Qav frame both of its forms share: the validity rule of a
// frame description and the video (16) and audio (17) items. Templates, so
// qbmp_sdk's records and the older records of Qmixc (same field names) use
// one definition.
#pragma once

#include "qbmp_bytes.h"

#include <cstdint>
#include <cstring>

namespace qbmp_sdk {

constexpr uint8_t kQavItemVideo = 16;
constexpr uint8_t kQavItemAudio = 17;
constexpr unsigned kQavVideoValue = 7; // codec, rate x 100, width, height
constexpr unsigned kQavAudioValue = 4; // channels, bits, codec, sample rate

constexpr unsigned kQavFixedHeader = 17;

// Magic, frame type, payload length and timestamp; the extension length at
// byte 16 is written once the items are.
template <class Frame>
void qavWriteFixedHeader(uint8_t* buf, const Frame& f)
{
    std::memcpy(buf, "qav", 3);
    buf[3] = static_cast<uint8_t>(f.frame_type);
    putU32(buf + 4, f.data_len);
    putU64(buf + 8, f.timestamp);
}

// Checks the magic and that the buffer holds header, extension and payload,
// clears both records and fills the frame's type, payload and timestamp.
// Gives the extension length, or -1.
template <class Frame, class Encode>
int qavReadFixedHeader(const uint8_t* buf, unsigned len, Frame* f, Encode* e)
{
    if (!buf || !f || !e || len < kQavFixedHeader || std::memcmp(buf, "qav", 3) != 0)
        return -1;
    const uint32_t payload = getU32(buf + 4);
    const unsigned ext = buf[16];
    // In 64 bits: a declared length near 4 GiB must not wrap.
    if (uint64_t(kQavFixedHeader) + ext + payload > len)
        return -1;
    std::memset(f, 0, sizeof *f);
    std::memset(e, 0, sizeof *e);
    f->frame_type = buf[3];
    f->data = buf + kQavFixedHeader + ext;
    f->data_len = payload;
    f->timestamp = getU64(buf + 8);
    return static_cast<int>(ext);
}

// A payload, and when the video fields are marked valid, a nonzero rate and size.
template <class Frame, class Encode>
bool qavDescriptionValid(const Frame* f, const Encode* e)
{
    if (!f->data || f->data_len == 0)
        return false;
    if (e->flags & 1u)
        return e->fps_num && e->fps_den && e->width && e->height;
    return true;
}

// Writes the item at p and returns the byte after it. fps_den must be nonzero.
template <class Encode>
uint8_t* qavWriteVideoItem(uint8_t* p, const Encode& e)
{
    *p++ = kQavItemVideo;
    *p++ = kQavVideoValue;
    *p++ = static_cast<uint8_t>(e.video_codec);
    putU16(p, static_cast<uint16_t>(uint64_t(e.fps_num) * 100u / e.fps_den));
    putU16(p + 2, e.width);
    putU16(p + 4, e.height);
    return p + 6;
}

template <class Encode>
uint8_t* qavWriteAudioItem(uint8_t* p, const Encode& e)
{
    *p++ = kQavItemAudio;
    *p++ = kQavAudioValue;
    *p++ = static_cast<uint8_t>(e.channels);
    *p++ = static_cast<uint8_t>(e.bits);
    *p++ = static_cast<uint8_t>(e.audio_codec);
    *p++ = static_cast<uint8_t>(e.sample_rate);
    return p;
}

// Reads the value bytes v of an item (kQavVideoValue / kQavAudioValue of them).
template <class Encode>
void qavReadVideoItem(const uint8_t* v, Encode* e)
{
    e->flags |= 1u;
    e->video_codec = v[0];
    e->fps_num = uint32_t(getU16(v + 1)) * 10u;
    e->fps_den = 1000;
    e->width = getU16(v + 3);
    e->height = getU16(v + 5);
}

template <class Encode>
void qavReadAudioItem(const uint8_t* v, Encode* e)
{
    e->flags |= 2u;
    e->channels = v[0];
    e->bits = v[1];
    e->audio_codec = v[2];
    e->sample_rate = v[3];
}

} // namespace qbmp_sdk
