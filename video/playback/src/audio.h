// Sound side of a player, and the engine's single audio output.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "frames.h"

namespace QBSDKP {

class Player;

struct AudioParams {
  int codec = 0;
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
};

// The one SDL audio device of the engine. Open and close post their SDL work
// to the render thread; Fill runs on SDL's audio thread.
class AudioOutput {
 public:
  using Post = std::function<void(std::function<void()>)>;
  explicit AudioOutput(Post post) : _post(std::move(post)) {}
  ~AudioOutput();

  void Open(int channels, int frequency, int bits);
  void Close();
  void OpenIfClosed(int channels, int frequency, int bits);
  bool IsOpen() const { return _open; }
  // Appends a due block (taking ownership). The queue is kept to about half
  // a second of sound so a stalled device cannot build up delay.
  void Enqueue(const AudioFrame& block);
  // Lays the queued blocks end to end into the buffer; the unplayed rest of a
  // block waits for the next call.
  void Fill(uint8_t* stream, int len);
  void Drop();
  size_t QueuedBytes();
  int Frequency() const { return _frequency; }
  int Format() const { return _format; }

  static void SdlCallback(void* user, uint8_t* stream, int len);

 private:
  Post _post;
  // Host threads (enable, speed) and the main-work thread (a due block)
  // open and close the device; one at a time.
  std::recursive_mutex _control;
  std::atomic<bool> _open{false};
  std::atomic<int> _frequency{0};
  std::atomic<int> _format{0};
  std::mutex _lock;
  std::deque<AudioFrame> _queue;
  size_t _head = 0;  // bytes of the front block already played
  size_t _bytes = 0;
  size_t _cap = 0;
};

class Audio {
 public:
  void Init(Player* player, const AudioParams& params);
  void SetParams(const AudioParams& params) { _params = params; }
  void SetEnable(bool on);
  void SetSpeed(float speed);
  bool Push(const AudioFrame& block);
  void Update(int64_t t);
  void Clear();
  void Release();
  bool Initialised() const { return _initialised; }
  bool Enabled() const { return _enabled; }
  size_t Queued() { return _pcm.size(); }

 private:
  int ScaledRate() const;

  AudioParams _params;
  Player* _player = nullptr;
  std::atomic<float> _speed{1.0f};
  bool _initialised = false;
  std::atomic<bool> _enabled{false};
  FrameQueue<AudioFrame> _pcm{[](AudioFrame& f) { FreeBlock(f); }};

 public:
  static void FreeBlock(AudioFrame& f);
};

}  // namespace QBSDKP
