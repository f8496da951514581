// The RTSP layer's small shapers fed what a camera or a caller may give:
// audio packets of any size through the block cutter (every block whole,
// nothing lost, nothing made up), stream rates of any fraction through the
// frame-rate pick (always a usable rate), and any address through the
// redaction used for log lines.
//
// Input: byte 0 = block size less one (1..256); bytes 1-16 = the four rates
// (little-endian 32-bit numerators and denominators); the rest is cut into
// packets by a length byte each, and read whole as an address.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtsp_frames.h"

namespace {

int Int32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  int32_t s;
  memcpy(&s, &v, sizeof s);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  const size_t block = size_t(data[0]) + 1;
  const double r = rtspc::PickFrameRate(Int32(data + 1), Int32(data + 5), Int32(data + 9), Int32(data + 13));
  if (!std::isfinite(r) || r <= 0.0 || r > 1000.0) abort();
  const uint8_t* rest = data + 17;
  const size_t n = size - 17;

  rtspc::BlockCutter cutter(block);
  std::vector<uint8_t> fed, joined;
  size_t at = 0;
  while (at < n) {
    size_t len = rest[at++];
    if (len > n - at) len = n - at;
    fed.insert(fed.end(), rest + at, rest + at + len);
    for (const auto& b : cutter.Push(len ? rest + at : nullptr, len)) {
      if (b.size() != block) abort();
      joined.insert(joined.end(), b.begin(), b.end());
    }
    if (cutter.Pending() >= block) abort();
    at += len;
  }
  // The blocks are what went in, in order; only the last part waits.
  if (joined.size() + cutter.Pending() != fed.size() ||
      !std::equal(joined.begin(), joined.end(), fed.begin()))
    abort();

  const std::string address(reinterpret_cast<const char*>(rest), n);
  (void)rtspc::RedactAddress(address);
  return 0;
}
