// The stream-key settings text arrives from a camera; the frame after it is
// decrypted with what it says.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "rsa_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  mvp::MediaDecryptSettings s;
  if (mvp::ParseDecryptConfig(text.c_str(), &s) == 0) {
    std::vector<uint8_t> frame(size % 300);
    for (int len : {s.iframe_len, s.pframe_len, s.aframe_len})
      mvp::DecryptFrameHead(frame.data(), static_cast<int>(frame.size()), frame.data(), s.key,
                            s.iv, len);
  }
  return 0;
}
