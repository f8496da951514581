// Time limits of the media-server client and the clock every one of its
// threads reads. Tests lower the limits and swap the clock.
#pragma once

#include <atomic>
#include <cstdint>

namespace vkms {

struct Tuning {
  std::atomic<int64_t> retryMs{500};             // busy reply -> try again
  std::atomic<int64_t> connectLimitMs{10000};    // TCP connect
  std::atomic<int64_t> replyLimitMs{10000};      // open reply, or a refused peer that stays open
  std::atomic<int64_t> keepAliveMs{10000};       // keep-alive period
  std::atomic<int64_t> firstKeepAliveBackMs{5000};  // first reference time set back by this
  std::atomic<int64_t> idleLimitMs{10000};       // no traffic with a keep-alive outstanding
  std::atomic<int> pollMs{50};                   // network thread's longest wait
  std::atomic<int> workerIdleMs{10};             // worker's wait with nothing to do
  // Release frames as soon as they are assembled (benchmarks only).
  std::atomic<bool> pacingOff{false};
};

Tuning& Tune();

using ClockFn = int64_t (*)();
// Monotonic milliseconds; the real clock unless a test set another.
int64_t NowMs();
void SetClock(ClockFn fn);  // nullptr restores the real clock

}  // namespace vkms
