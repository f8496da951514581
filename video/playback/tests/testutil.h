// Shared helpers of the engine's tests.
#pragma once
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "QBSDKP/qbsdkp.h"
#include "annexb.h"

namespace testutil {

// Falls back to the working directory when the variable is unset, so "a.bin" becomes "./a.bin".
inline std::string fixture(const std::string& name) {
  const char* dir = std::getenv("VK_AVDEC_FIXTURES");
  return std::string(dir ? dir : ".") + "/" + name;
}

// Fields without a parameter here keep the values StreamHeader_Init gives them.
inline std::vector<uint8_t> header(uint16_t vcodec = 1, uint16_t w = 320, uint16_t h = 240,
                                   uint16_t num = 25, uint16_t den = 1, uint16_t hasAudio = 0,
                                   uint16_t acodec = 3, uint16_t bits = 16,
                                   uint16_t rate = 8000) {
  StreamHeader sh;
  StreamHeader_Init(&sh);
  sh.videoCodec = vcodec;
  sh.width = w;
  sh.height = h;
  sh.fpsNum = num;
  sh.fpsDen = den;
  sh.hasAudio = hasAudio;
  sh.audioCodec = acodec;
  sh.bits = bits;
  sh.sampleRate = rate;
  std::vector<uint8_t> out(96);
  StreamHeader_Write(&sh, out.data());
  return out;
}

inline bool isKey(const std::vector<uint8_t>& au, bool hevc) {
  for (auto& n : annexb::nals(au)) {
    // A start code at the very end of the buffer leaves no type byte to read.
    if (n.payload >= au.size()) continue;
    // H.265 keeps the type in bits 1 to 6, so 0x26 gives 19, within the random access range 16 to
    // 21; H.264 uses the low five bits, so 0x65 gives 5, an IDR slice.
    int t = hevc ? (au[n.payload] >> 1) & 0x3f : au[n.payload] & 0x1f;
    if (hevc ? (t >= 16 && t <= 21) : t == 5) return true;
  }
  return false;
}

}  // namespace testutil
