// The 96-byte record that announces a stream's codecs to the playback engine
// and the recorder. Written field by field, little-endian.
#pragma once

#include <cstdint>

namespace mvp {

constexpr int kStreamHeaderSize = 96;

struct StreamHeaderFields {
  uint16_t video_codec = 1;  // 0 QENC04, 1 H.264, 2 H.265
  uint16_t has_audio = 1;
  uint16_t width = 1280;
  uint16_t height = 720;
  uint16_t fps_num = 25;
  uint16_t fps_den = 1;
  uint16_t audio_codec = 3;  // 0 PCM, 1 AMR, 2 G.711 A-law, 3 G.711 mu-law
  uint16_t sample_rate = 8000;
  uint16_t channels = 1;
  uint16_t bits = 16;
};

// Field offsets.
enum : int {
  kShMagic = 32,
  kShFormat1 = 35,
  kShFormat2 = 36,
  kShVideoCodec = 38,
  kShHasAudio = 40,
  kShWidth = 44,
  kShHeight = 46,
  kShFpsNum = 48,
  kShFpsDen = 50,
  kShAudioCodec = 52,
  kShSampleRate = 54,
  kShChannels = 56,
  kShBits = 58,
  kShFormatWord = 64,
};

void WriteStreamHeader(const StreamHeaderFields& f, uint8_t out[kStreamHeaderSize]);
void ReadStreamHeader(const uint8_t in[kStreamHeaderSize], StreamHeaderFields* f);
// Width, height and both frame-rate words non-zero.
bool StreamHeaderValid(const uint8_t* header);
const char* VideoCodecWord(int codec, char buf[24]);
const char* AudioCodecWord(int codec, char buf[24]);

}  // namespace mvp
