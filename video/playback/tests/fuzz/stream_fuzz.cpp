// Fuzzes what a stream hands the engine: the 96-byte header, then frames as
// records {type: 1 byte, size: 2 bytes little-endian, bytes}. Each record is
// written, then one frame time passes and the engine takes what is due.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QBSDKP/qbsdkp.h"
#include "clock.h"
#include "manager.h"

namespace {
class FuzzClock : public QBSDKP::Clock {
 public:
  int64_t NowMs() override { return now; }
  int64_t now = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzClock clock;
  QBSDKP::Manager& m = QBSDKP::Manager::Instance();
  m.SetClock(&clock);
  StreamHeader h;
  StreamHeader_Read(data, static_cast<int>(size), &h);
  const int p = m.CreatePlayer();
  if (p < 0) return 0;
  QBSDKP::Player& player = m.GetPlayer(p);
  const int headerLength = size < 96 ? static_cast<int>(size) : 96;
  if (player.Open(data, headerLength) && size > 96) {
    size_t pos = 96;
    int records = 0;
    while (pos + 3 <= size && records++ < 64) {
      const int type = data[pos] % 4;
      const size_t len = data[pos + 1] | (data[pos + 2] << 8);
      pos += 3;
      const size_t n = len < size - pos ? len : size - pos;
      player.Write(type, data + pos, static_cast<int>(n), clock.now, clock.now);
      pos += n;
      clock.now += 40;
      for (int i = 0; i < 3; ++i) m.WorkPass();
      m.RunRenderTasksHere();
    }
  }
  player.Release();
  m.RunRenderTasksHere();
  return 0;
}
