/*
 * Converts between StreamHeaderFields and the fixed 96-byte record, checks that a record describes
 * a usable picture, and gives codec numbers a printable name. Writer and reader share the kSh
 * offsets, so both follow when one is changed.
 */
#include "stream_header.h"

#include <stdio.h>
#include <string.h>

namespace mvp {

namespace {
// Written byte by byte, so neither the host's byte order nor alignment matters: 1280 is 0x0500 and
// is stored as 00 05.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

void WriteStreamHeader(const StreamHeaderFields& f, uint8_t out[kStreamHeaderSize]) {
  // Bytes between the fields are zero in every record.
  memset(out, 0, kStreamHeaderSize);
  // Three letters without a closing zero; the next byte, offset 35, is already kShFormat1.
  memcpy(out + kShMagic, "QFH", 3);
  out[kShFormat1] = 1;
  out[kShFormat2] = 4;
  Put16(out + kShVideoCodec, f.video_codec);
  Put16(out + kShHasAudio, f.has_audio);
  Put16(out + kShWidth, f.width);
  Put16(out + kShHeight, f.height);
  Put16(out + kShFpsNum, f.fps_num);
  Put16(out + kShFpsDen, f.fps_den);
  Put16(out + kShAudioCodec, f.audio_codec);
  Put16(out + kShSampleRate, f.sample_rate);
  Put16(out + kShChannels, f.channels);
  Put16(out + kShBits, f.bits);
  Put32(out + kShFormatWord, 3);
}

// The magic and format values are neither checked nor returned.
void ReadStreamHeader(const uint8_t in[kStreamHeaderSize], StreamHeaderFields* f) {
  f->video_codec = Get16(in + kShVideoCodec);
  f->has_audio = Get16(in + kShHasAudio);
  f->width = Get16(in + kShWidth);
  f->height = Get16(in + kShHeight);
  f->fps_num = Get16(in + kShFpsNum);
  f->fps_den = Get16(in + kShFpsDen);
  f->audio_codec = Get16(in + kShAudioCodec);
  f->sample_rate = Get16(in + kShSampleRate);
  f->channels = Get16(in + kShChannels);
  f->bits = Get16(in + kShBits);
}

bool StreamHeaderValid(const uint8_t* header) {
  if (!header) return false;
  return Get16(header + kShWidth) && Get16(header + kShHeight) && Get16(header + kShFpsNum) &&
         Get16(header + kShFpsDen);
}

// Known codes return a constant and leave buf alone. Otherwise the result points into buf, which
// must outlive it; the longest text, "Unknown:-2147483648", takes 20 of the 24 bytes.
const char* VideoCodecWord(int codec, char buf[24]) {
  switch (codec) {
    case 0: return "QENC04";
    case 1: return "H264";
    case 2: return "H265";
    default: snprintf(buf, 24, "Unknown:%d", codec); return buf;
  }
}

const char* AudioCodecWord(int codec, char buf[24]) {
  switch (codec) {
    case 0: return "PCM";
    case 1: return "AMR";
    case 2: return "G711_alaw";
    case 3: return "G711_ulaw";
    default: snprintf(buf, 24, "Unknown:%d", codec); return buf;
  }
}

}  // namespace mvp
