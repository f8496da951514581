// Frames, stream keys and RTMP records as stream libraries hand them to the
// facade after a hostile peer sent them: DeliverFrame (kind mapping,
// decryption of frame heads under any stream-key settings, audio pieces),
// ReceiveStreamKey (raw bytes, and settings sealed with the facade's public
// key as a camera does, so the decryption really runs) and the RTMP
// player's data callback (metadata into the stream header, frames, audio).
// Listeners must only ever see bytes of the frame they are given.
//
// Input: records of an op byte, a 2-byte little-endian length and the bytes.
//   op & 3 == 0  DeliverFrame with kind from op >> 2 (0-5, 9)
//   op & 3 == 1  the bytes sealed as a stream key, then DeliverFrame kind 5
//   op & 3 == 2  RTMP data of type (op >> 2) & 31; op bit 7 makes it
//                metadata of exactly its size (zero-padded)
//   op & 3 == 3  no data: an empty frame of kind op >> 2, or (bit 7) the
//                stream key cleared
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "facade_log.h"
#include "frame_convert.h"
#include "player.h"
#include "rsa_verify.h"
#include "rtmp_player.h"
#include "vk_fuzz_quiet.h"

using namespace mvp;

namespace {

volatile uint8_t g_sink;

void Listen(void*, CPlayer*, int type, const uint8_t* data, int size, uint64_t, uint64_t) {
  uint8_t x = static_cast<uint8_t>(type);
  for (int i = 0; i < size; ++i) x ^= data[i];
  g_sink = x;
}

class FuzzPlayer : public CPlayer {
 public:
  void Run() override {}
  int Open(const char*) override { return 0; }
  int Close() override { return 0; }
  int Play(const char*) override { return 0; }
  int Step() override { return 0; }
  int Skip(int) override { return 0; }
  int GetProgress(int*, int*, char*) override { return -1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VkFuzzQuietStdout();
  static const bool once = [] {
    g_logEnable = 0;
    return RsaGenerateKey() == 0;
  }();
  if (!once) return 0;
  static const int kKinds[] = {STREAM_KIND_AUDIO, STREAM_KIND_VIDEO_KEY, STREAM_KIND_VIDEO_P,
                               STREAM_KIND_VIDEO_B, 4, STREAM_KIND_STREAM_KEY, 9};
  FuzzPlayer player;
  player.SetId(7);
  player.AddListener(&player, &Listen);
  CRtmpPlayer rtmp;
  rtmp.SetId(8);
  rtmp.AddListener(&rtmp, &Listen);
  std::vector<uint8_t> scratch, bytes;
  int ts = 0;

  size_t at = 0;
  while (size - at >= 3) {
    const uint8_t op = data[at];
    size_t len = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (len > size - at) len = size - at;
    // An exact copy, so a read past the record is a read past the buffer.
    bytes.assign(data + at, data + at + len);
    at += len;
    const int kind = kKinds[(op >> 2) % 7];
    switch (op & 3) {
      case 0:
        DeliverFrame(&player, kind, bytes.empty() ? nullptr : bytes.data(), static_cast<int>(len),
                     &scratch);
        break;
      case 1: {
        // OAEP with a 2048-bit key seals at most 214 bytes.
        uint8_t sealed[512];
        int cap = sizeof sealed;
        const int n = static_cast<int>(len < 200 ? len : 200);
        if (RsaPublicEncryptForTest(bytes.data(), n, sealed, &cap) == 0) {
          std::vector<uint8_t> key(sealed, sealed + cap);
          DeliverFrame(&player, STREAM_KIND_STREAM_KEY, key.data(), cap, &scratch);
        }
        break;
      }
      case 2: {
        int type = (op >> 2) & 31;
        if (op & 0x80) {
          type = QMC_DATATYPE_METADATA;
          bytes.resize(sizeof(QMC_Metadata_t));
        }
        ts += 40;
        CRtmpPlayer::s_rtmp_data_proc(nullptr, &rtmp, type, bytes.empty() ? nullptr : bytes.data(),
                                      static_cast<int>(bytes.size()), ts, ts);
        break;
      }
      default:
        if (op & 0x80)
          player.ReceiveStreamKey(nullptr, 0);
        else
          DeliverFrame(&player, kind, nullptr, 0, &scratch);
        break;
    }
  }
  return 0;
}
