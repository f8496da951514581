// Compressed frames, decoded pictures and sound blocks, and the bounded
// queue that holds each of them.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>

namespace vkavdec {
struct KeptPicture;
}

namespace QBSDKP {

struct Frame {
  int kind = 0;  // 0 video, 1 audio
  uint8_t* data = nullptr;
  int size = 0;
  bool key = false;
  uint64_t dts = 0;
  uint64_t pts = 0;
  uint64_t sequence = 0;
  int64_t presentation = 0;  // ms on the player's clock
};

struct VideoFrame {
  uint64_t pts = 0;
  uint64_t dts = 0;
  int format = 0;  // 3: planar Y, U, V of 4:2:0
  int width = 0;
  int height = 0;
  uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int strides[4] = {0, 0, 0, 0};
  int sizes[4] = {0, 0, 0, 0};
  int64_t presentation = 0;
  // Set when the planes are the decoder's own (shared with the pictures it
  // still predicts from: read only); null when planes[0] is our buffer.
  vkavdec::KeptPicture* kept = nullptr;
};

struct AudioFrame {
  uint64_t pts = 0;
  int size = 0;
  uint8_t* data = nullptr;
  uint64_t presentation = 0;
};

template <typename T>
class FrameQueue {
 public:
  using Release = std::function<void(T&)>;
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  explicit FrameQueue(Release release = nullptr) : _release(std::move(release)) {}
  ~FrameQueue() { clear(); }

  void SetCapacity(size_t c) {
    std::lock_guard<std::mutex> g(_lock);
    _capacity = c;
  }
  size_t Capacity() {
    std::lock_guard<std::mutex> g(_lock);
    return _capacity;
  }
  bool PushFrame(const T& f) {
    std::lock_guard<std::mutex> g(_lock);
    if (_queue.size() >= _capacity) return false;
    _queue.push_back(f);
    return true;
  }
  // Takes the oldest element out when it is due at time t.
  bool PopDue(int64_t t, T& out) {
    std::lock_guard<std::mutex> g(_lock);
    if (_queue.empty() || static_cast<int64_t>(_queue.front().presentation) > t) return false;
    out = _queue.front();
    _queue.pop_front();
    return true;
  }
  size_t size() {
    std::lock_guard<std::mutex> g(_lock);
    return _queue.size();
  }
  bool empty() { return size() == 0; }
  bool full() {
    std::lock_guard<std::mutex> g(_lock);
    return _queue.size() >= _capacity;
  }
  void clear() {
    std::deque<T> old;
    {
      std::lock_guard<std::mutex> g(_lock);
      old.swap(_queue);
    }
    if (_release)
      for (auto& f : old) _release(f);
  }

 private:
  std::mutex _lock;
  size_t _capacity = kUnbounded;
  std::deque<T> _queue;
  Release _release;
};

}  // namespace QBSDKP
