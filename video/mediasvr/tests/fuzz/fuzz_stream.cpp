// The frame side of one media-server stream fed records as the network
// thread makes them (stream headers, key frames, frames with any sequence
// number and time stamp), with the worker, the caller's polls, the receive
// statistics and the clock moved by the input. Every record must cost
// bounded time and memory, and no poll may read or write past a frame.
//
// Input: operations, each an op byte and its fields (little-endian):
//   op & 3 == 0  stream header: len (2 bytes, at most 2048), bytes
//   op & 3 == 1  key frame:     seq (4), time stamp (8), len (2 bytes, below
//                4096; 3 bytes, below the frame limit, with op bit 6), bytes
//   op & 3 == 2  frame:         as a key frame
//   op & 3 == 3  caller:        op >> 2 picks a poll (buffer size from 2
//                bytes), a clock step (2 bytes of ms), statistics (count
//                from 1 byte), the worker's pass, or a broken connection
// Frame payloads shorter than their length are padded with zeros, so large
// frames cost few input bytes. Op bit 7 on a record lets the worker run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ms_protocol.h"
#include "ms_stream.h"
#include "ms_tuning.h"
#include "vk_fuzz_quiet.h"

using namespace vkms;

namespace {

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

struct Reader {
  const uint8_t* p;
  size_t left;
  uint64_t Take(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes && left > 0; ++i, ++p, --left) v |= uint64_t(*p) << (8 * i);
    return v;
  }
};

CMediaDataFrame* MakeRecord(Reader& in, int kind, bool large) {
  auto* r = new CMediaDataFrame();
  size_t len;
  if (kind == 0) {
    r->header = 1;
    len = static_cast<size_t>(in.Take(2)) % (kMaxStreamHeaderBody + 1);
  } else {
    r->key = kind == 1 ? 1 : 0;
    r->seq = static_cast<uint32_t>(in.Take(4));
    r->timestamp = in.Take(8);
    // The client never hands over an empty frame or one past the limit.
    // Large frames only when asked, so most runs stay quick.
    len = 1 + (large ? static_cast<size_t>(in.Take(3)) % kMaxFramePayload
                     : static_cast<size_t>(in.Take(2)) % 4096);
  }
  r->length = static_cast<int32_t>(len);
  if (len > 0) {
    r->Reserve(len);
    const size_t have = len < in.left ? len : in.left;
    memcpy(r->payload, in.p, have);
    memset(r->payload + have, 0, len - have);
    in.p += have;
    in.left -= have;
  }
  return r;
}

void Drain(frame_worker_t& w) {
  // A stream leaves the worker once both slots are full or nothing waits;
  // bounded all the same.
  for (int i = 0; i < 4096 && w.Pass(); ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VkFuzzQuietStdout();
  SetClock(&FakeNow);
  g_now = 1000000;
  Descriptor d;
  d.port = 1;
  d.stream_id = "cam01";
  d.candidates.push_back(Candidate{"127.0.0.1", 0});
  frame_worker_t worker;
  media_stream_t s(1048577, d);
  s.SetWorker(&worker);
  // Kept from run to run: fresh pages for a frame-sized buffer cost more
  // than the code under test.
  static std::vector<uint8_t> out(kStagingSize);
  static std::vector<double> stats(256);

  Reader in{data, size};
  while (in.left > 0) {
    const uint8_t op = static_cast<uint8_t>(in.Take(1));
    const int kind = op & 3;
    if (kind != 3) {
      s.HandOver(MakeRecord(in, kind, (op & 0x40) != 0));
      if (op & 0x80) Drain(worker);
      continue;
    }
    switch ((op >> 2) % 5) {
      case 0: {
        MediaPoll p;
        p.length = static_cast<int>(in.Take(2)) * 8;
        if (p.length > static_cast<int>(out.size())) p.length = static_cast<int>(out.size());
        if (s.GetMediaData(out.data(), &p) && (p.length < 0 || p.length > static_cast<int>(out.size())))
          __builtin_trap();
        break;
      }
      case 1:
        g_now += static_cast<int64_t>(in.Take(2));
        break;
      case 2: {
        int count = static_cast<int>(in.Take(1));
        s.GetRecvRate(stats.data(), &count);
        break;
      }
      case 3:
        Drain(worker);
        break;
      default:
        s.state = kStateBroken;
        break;
    }
  }
  Drain(worker);
  // Out of the worker before the stream goes, as the network thread does.
  s.released = true;
  s.Schedule();
  Drain(worker);
  SetClock(nullptr);
  return 0;
}
