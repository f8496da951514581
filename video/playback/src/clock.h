// The players' time source; tests swap in a clock they move by hand.
#pragma once
#include <chrono>
#include <cstdint>

namespace QBSDKP {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMs() = 0;
};

class SteadyClock : public Clock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static SteadyClock& Instance() {
    static SteadyClock c;
    return c;
  }
};

}  // namespace QBSDKP
