// Framing and decoding of media-server messages as a receiver meets them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ms_protocol.h"

using namespace vkms;

// Walks the input as a run of framed messages: ScanMessage measures the next whole one, its type
// byte picks the decoder, and the offset moves on by the measured length. The walk ends when no
// whole message is left or the framing refuses one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the buffer: candidate or data connection.
  if (size < 1) return 0;
  const bool candidate = data[0] & 1;
  const size_t cap = candidate ? kCandidateBufferSize : kDataBufferSize;
  std::vector<uint8_t> buf(data + 1, data + size);
  size_t off = 0, len = 0;
  while (ScanMessage(buf.data() + off, buf.size() - off, cap, cap, &len) > 0) {
    uint8_t* m = buf.data() + off;
    // The decoders take the size by pointer, so they get a copy and the step to the next message
    // keeps the framed length.
    size_t n = len;
    switch (m[0]) {
      case kOpenRequest: {
        OpenRequest r;
        CodecOpenRequest(kModeUnpack, m, &n, &r);
        break;
      }
      case kOpenReply: {
        OpenReply r;
        CodecOpenReply(kModeUnpack, m, &n, &r);
        break;
      }
      case kKeepAlive: {
        KeepAlive k;
        CodecKeepAlive(kModeUnpack, m, &n, &k);
        break;
      }
      case kKeepAliveReply:
        CodecKeepAliveReply(kModeUnpack, m, &n);
        break;
      case kStreamHeader: {
        StreamHeaderMsg h;
        CodecStreamHeader(kModePeek, m, &n, &h);
        CodecStreamHeader(kModeUnpack, m, &n, &h);
        break;
      }
      case kKeyFrame:
      case kFrame: {
        FrameMsg f;
        if (CodecFrame(kModeUnpack, m[0], m, &n, &f) == 0 && f.length) {
          // The volatile read forces a real access to the payload's end, so a length past the
          // buffer can show up under a memory checker.
          volatile uint8_t last = f.payload[f.length - 1];
          (void)last;
        }
        break;
      }
      default:
        break;
    }
    off += len;
  }
  return 0;
}
