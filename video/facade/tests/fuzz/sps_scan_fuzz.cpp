// Key frames come from the stream: the recorder scans each one for its
// sequence parameter set.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t capacity = data[0];
  // An exact-size copy, so a read past the frame shows.
  std::vector<uint8_t> frame(data + 1, data + size);
  std::vector<uint8_t> out(capacity ? capacity : 1);
  uint32_t cap = capacity;
  if (mvp::GetSpsNalu(frame.empty() ? nullptr : frame.data(), static_cast<uint32_t>(frame.size()),
                      out.data(), &cap) == 0 &&
      cap > capacity)
    __builtin_trap();
  return 0;
}
