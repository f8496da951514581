// One slot of the engine's player table: a stream's header, its compressed
// frame queues, its pacing, its decoders, its Video and its Audio.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio.h"
#include "clock.h"
#include "decoders.h"
#include "frames.h"
#include "video.h"

namespace QBSDKP {

class Player {
 public:
  static constexpr size_t kQueueCapacity = 200;
  // A compressed frame larger than this is damage, not media.
  static constexpr int kMaxFrameSize = 32 * 1024 * 1024;

  Player();
  ~Player();
  void SetIndex(int i) { _index = i; }
  int Index() const { return _index; }

  void HandOut();  // QBSP_CreatePlayer took this slot
  bool Open(const void* header, int length);
  bool Write(int type, const void* data, int size, uint64_t dts, uint64_t pts);
  void WorkThreadProc();
  bool CloseStream();
  bool SetSpeed(float speed);
  void Release();

  std::atomic<bool> inUse{false};
  bool StreamOpen() const { return _streamOpen; }
  Video& GetVideo() { return _video; }
  Audio& GetAudio() { return _audio; }
  void SetClock(Clock* c) { _clock = c ? c : &SteadyClock::Instance(); }
  void SetFrameControlMode(int mode) { _frameControlMode = mode; }

  // Read-outs for tests and the engine's reports.
  int SingleFrameTime() const { return _singleFrameTime; }
  int ControlFrames() const { return _controlFrames; }
  int CacheFrames() const { return _cacheFrames; }
  bool Ready() const { return _ready; }
  bool WaitKey() const { return _waitKey; }
  float Speed() const { return _speed; }
  size_t AudioQueued() { return _audioFrames.size(); }
  size_t VideoQueued() { return _videoFrames.size(); }
  const uint8_t* HeaderCopy() const { return _header; }
  bool HasVideoDecoder() const { return static_cast<bool>(_videoDecoder); }
  bool HasAudioDecoder() const { return static_cast<bool>(_audioDecoder); }
  const AudioParams& GetAudioParams() const { return _audioParams; }
  const VideoParams& GetVideoParams() const { return _videoParams; }

 private:
  int64_t ControlStep();
  static void FreeFrame(Frame& f);

  std::atomic<bool> _streamOpen{false};
  std::atomic<bool> _waitKey{true};
  bool _headerAccepted = false;
  std::atomic<bool> _ready{false};
  std::atomic<float> _speed{1.0f};
  int _index = 0;
  Audio _audio;
  AudioParams _audioParams;
  std::shared_ptr<AudioDecoder> _audioDecoder;
  Video _video;
  VideoParams _videoParams;
  std::shared_ptr<VideoDecoder> _videoDecoder;
  uint8_t _header[96] = {};
  FrameQueue<Frame> _audioFrames{[](Frame& f) { FreeFrame(f); }};
  FrameQueue<Frame> _videoFrames{[](Frame& f) { FreeFrame(f); }};
  int64_t _clockMs = -1;  // presentation time of the last queued video frame; -1 unset
  int64_t _startTime = 0;
  int64_t _lastReport = 0;
  int _singleFrameTime = 0;
  int _cacheFrames = 0;
  int _controlFrames = 0;
  int _frameControlMode = 0;
  std::mutex _lock;
  uint64_t _audioCount = 0, _videoCount = 0;
  Clock* _clock = &SteadyClock::Instance();
};

}  // namespace QBSDKP
