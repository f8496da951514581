/*
 * Takes a stream from its 96-byte header to decoded pictures and sound blocks. Open reads the
 * header, makes the decoders and derives the pacing; Write then copies compressed frames into two
 * queues, stamping video with a clock counted in frame times. A WorkThreadProc pass turns elapsed
 * time into a playback time, decodes what is due and hands it to _video and _audio, which are then
 * updated with that same time. _lock guards the stream state between these callers. HandOut sets
 * the queue capacities, so it belongs before Open.
 */
#include "player.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "allocator.h"
#include "log.h"
#include "manager.h"

namespace QBSDKP {

namespace {
// Low byte first, so bytes 0x80 0x07 give 1920. Reading bytewise means p needs no alignment.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
const float kSpeeds[] = {0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 4.0f, 6.0f, 8.0f};
}  // namespace

Player::Player() = default;
Player::~Player() = default;

void Player::FreeFrame(Frame& f) {
  QBSDKP_FREE(f.data);
  f.data = nullptr;
}

void Player::HandOut() {
  // A slot handed out again starts at normal speed, not at the speed its
  // previous player was left at.
  _speed = 1.0f;
  _audio.SetSpeed(1.0f);
  _audioFrames.SetCapacity(kQueueCapacity);
  _videoFrames.SetCapacity(kQueueCapacity);
}

bool Player::Open(const void* header, int length) {
  std::lock_guard<std::mutex> g(_lock);
  const auto* h = static_cast<const uint8_t*>(header);
  _headerAccepted = h && length >= 96 && h[32] == 'Q' && h[33] == 'F' && h[34] == 'H';
  if (!_headerAccepted) {
    Log(kError, "frame header error");
    return false;
  }
  std::memcpy(_header, h, 96);
  const int vcodec = u16(h + 38);
  if (vcodec != 1 && vcodec != 2) {
    Log(kError, "video codec id parse error");
    return false;
  }
  // Unless the field at offset 40 is 1, the codec of the stored audio parameters stays in force; 0
  // skips the audio set-up below.
  int acodec = _audioParams.codec;
  if (u16(h + 40) == 1) {
    const int a = u16(h + 52);
    if (a == 2) {
      acodec = 131;
    } else if (a == 3) {
      acodec = 132;
    } else {
      Log(kError, "audio codec id parse error");
      return false;
    }
  }
  VideoParams vp;
  vp.codec = vcodec;
  vp.width = u16(h + 44);
  vp.height = u16(h + 46);
  vp.rateNum = u16(h + 48);
  vp.rateDen = u16(h + 50);
  // A rate of n/0 or 0/d has no frame time; the facade never sends such a
  // header as valid, and pacing cannot run on it.
  if (vp.rateNum == 0 || vp.rateDen == 0) {
    Log(kError, "frame rate error");
    return false;
  }
  AudioParams ap = _audioParams;
  ap.codec = acodec;
  ap.channels = u16(h + 56);
  ap.sampleRate = u16(h + 54);
  ap.bits = u16(h + 58);

  // Whole milliseconds, rounded down: 25/1 gives 40, 30000/1001 gives 33. Both inputs are 16-bit,
  // so the product fits an int.
  const int frameTime = vp.rateDen * 1000 / vp.rateNum;
  Log(kDebug, "video decoder param - codecid: %d width: %d height: %d rateden: %d ratenum: %d",
      vp.codec, vp.width, vp.height, vp.rateDen, vp.rateNum);
  _videoParams = vp;
  {
    // The cast also gives null for a decoder of the wrong kind. That is only logged and the stream
    // still opens; with no decoder at all, WorkThreadProc frees due frames undecoded.
    auto d = std::dynamic_pointer_cast<VideoDecoder>(
        CreateDecoder(vp.codec, vp.width, vp.height, frameTime));
    if (d) {
      _videoDecoder = d;
      _video.SetParams(vp);
    } else {
      Log(kError, "create video decoder error");
    }
  }
  if (acodec) {
    Log(kDebug, "audio decoder param - codecid: %d channels: %d sample: %d bits: %d", acodec,
        ap.channels, ap.sampleRate, ap.bits);
    _audioParams = ap;
    if (ap.channels && ap.bits) {
      auto d = std::dynamic_pointer_cast<AudioDecoder>(
          CreateDecoder(acodec, 8192, ap.channels, ap.sampleRate));
      if (d) {
        _audioDecoder = d;
        _audio.SetParams(ap);
      } else {
        Log(kError, "create audio decoder error");
      }
    }
  }
  if (!_video.Initialised()) _video.Init(this, vp);
  if (acodec && !_audio.Initialised()) _audio.Init(this, ap);

  // Negative makes the first video Write restart the clock.
  _clockMs = -1;
  // Rates above 1000 frames a second would give a frame time of 0: pace them
  // at 1 ms; below one frame a second keep at least four frames of backlog.
  _singleFrameTime = frameTime > 0 ? frameTime : 1;
  _cacheFrames = 0;
  // About four seconds of video: 40 ms a frame gives 25 * 4 = 100 frames.
  _controlFrames = _singleFrameTime <= 1000 ? (1000 / _singleFrameTime) * 4 : 4;
  _lastReport = _clock->NowMs();
  Log(kDebug, "_SingleFrameTime %d ,_ControlFrames %d, _CacheFrames %d", _singleFrameTime,
      _controlFrames, _cacheFrames);
  _video.StartCounting();
  _streamOpen = true;
  _ready = false;
  _audioCount = 0;
  _videoCount = 0;
  return true;
}

// Type 0 is audio, 1 a video key frame, anything else dependent video. False means only that no
// stream is open; a frame dropped for any other reason still returns true.
bool Player::Write(int type, const void* data, int size, uint64_t dts, uint64_t pts) {
  {
    std::lock_guard<std::mutex> g(_lock);
    if (!_streamOpen) return false;
    // Audio is dropped here too, so sound does not start ahead of the first decodable picture.
    if (_waitKey) {
      if (type != 1) {
        Log(kDebug, "Wait Key");
        return true;
      }
      _waitKey = false;
    }
  }
  // Negative sizes count as empty; oversized ones are refused before copying.
  if (!data || size <= 0) {
    Log(kDebug, "frame empty");
    return true;
  }
  if (size > kMaxFrameSize) {
    Log(kError, "frame size error: %d", size);
    return true;
  }
  if (type == 0) {
    if (_audioFrames.full()) {
      _audioFrames.clear();
      Log(kDebug, "_AudioFrames Clear - player:%d count: %llu", _index,
          static_cast<unsigned long long>(_audioCount));
    }
    Frame f;
    {
      std::lock_guard<std::mutex> g(_lock);
      f.sequence = ++_audioCount;
    }
    f.kind = 1;
    f.key = true;
    f.dts = dts;
    f.pts = pts;
    f.presentation = static_cast<int64_t>(pts);
    f.size = size;
    f.data = static_cast<uint8_t*>(QBSDKP_ALLOC(static_cast<size_t>(size)));
    if (!f.data) return true;
    std::memcpy(f.data, data, static_cast<size_t>(size));
    // A refused frame still belongs to this call and would leak if not freed.
    if (!_audioFrames.PushFrame(f)) {
      FreeFrame(f);
      Log(kDebug, "AudioFrames.PushFrame false");
    }
    return true;
  }

  Frame f;
  {
    std::lock_guard<std::mutex> g(_lock);
    // Later video depends on the frames dropped here, so following calls discard everything until
    // a key frame arrives.
    if (_videoFrames.full()) {
      _videoFrames.clear();
      _audioFrames.clear();
      Log(kDebug, "VideoFrame Clear - player:%d count: %llu", _index,
          static_cast<unsigned long long>(_videoCount));
      _waitKey = true;
    }
    ++_videoCount;
    // Counted before this frame is added: with _cacheFrames at 0, the second queued frame is the
    // one that starts playback.
    const size_t queued = _videoFrames.size();
    if (!_ready && queued > static_cast<size_t>(_cacheFrames)) {
      Log(kDebug, "ready to play current _videoframes size is %zd", queued);
      _ready = true;
      _startTime = _clock->NowMs();
    }
    // An empty queue restarts both clocks, so after a stall the next frame is due one frame time
    // from now instead of long overdue. At 40 ms, frames are stamped 40, 80, 120.
    if (_clockMs < 0 || queued == 0) {
      _clockMs = 0;
      _startTime = _clock->NowMs();
    }
    _clockMs += _singleFrameTime;
    f.sequence = _videoCount;
    f.presentation = _clockMs;
  }
  f.kind = 0;
  f.key = type == 1;
  f.dts = dts;
  f.pts = pts;
  f.size = size;
  f.data = static_cast<uint8_t*>(QBSDKP_ALLOC(static_cast<size_t>(size)));
  if (!f.data) return true;
  std::memcpy(f.data, data, static_cast<size_t>(size));
  if (!_videoFrames.PushFrame(f)) {
    FreeFrame(f);
    Log(kDebug, "VideoFrames.PushFrame false");
  }
  return true;
}

// Limits the backlog. Above _controlFrames all queued video goes and playback stops until Write
// sees enough frames again. The result is a factor on playback speed, fixed at 1.
int64_t Player::ControlStep() {
  const size_t v = _videoFrames.size();
  if (v > static_cast<size_t>(_controlFrames)) {
    _videoFrames.clear();
    _ready = false;
  }
  // v is the count from before any clearing above. With _cacheFrames at 0, one video frame and 51
  // audio frames are enough to empty the audio queue.
  if (v > static_cast<size_t>(_cacheFrames) &&
      _audioFrames.size() > static_cast<size_t>(_cacheFrames) + 50)
    _audioFrames.clear();
  return 1;
}

// Handles at most one audio and one video frame per call. The lock is held throughout, so
// CloseStream cannot drop a decoder in the middle of a decode.
void Player::WorkThreadProc() {
  std::lock_guard<std::mutex> g(_lock);
  if (!_streamOpen) return;
  const int64_t now = _clock->NowMs();
  const float control = static_cast<float>(ControlStep());
  if (!_ready) return;
  const float elapsed = static_cast<float>(now - _startTime);
  // The speed scales all the time since _startTime: 500 ms at 2.0 gives a playback time of 1000.
  const float scaled = elapsed * _speed.load() * control;
  // Zero or less becomes 0, since converting a negative float to unsigned is undefined.
  const int64_t timePop = scaled > 0 ? static_cast<int64_t>(static_cast<uint64_t>(scaled)) : 0;
  if (now - _lastReport > 1000) {
    Log(kDebug,
        "Player::WorkThreadProc, playerIndex:%d, timePop:%llu, _AudioFrames:%zd, "
        "_VideoFrames:%zd, controlspeed:%f",
        _index, static_cast<unsigned long long>(timePop), _audioFrames.size(),
        _videoFrames.size(), static_cast<double>(control));
    _lastReport = now;
  }
  Frame f;
  if (_audioFrames.PopDue(timePop, f)) {
    if (_audioDecoder) {
      AudioFrame a;
      if (_audioDecoder->DecodeFrame(a, f.data, f.size)) {
        a.pts = f.pts;
        a.presentation = f.pts;
        if (!_audio.Push(a)) Audio::FreeBlock(a);
      } else {
        Log(kDebug, "decoder audio frame error");
      }
    }
    FreeFrame(f);
  }
  if (_videoFrames.PopDue(timePop, f)) {
    if (_videoDecoder) {
      VideoFrame pic;
      if (_videoDecoder->DecodeFrame(pic, f.data, f.size)) {
        pic.pts = f.pts;
        pic.dts = f.dts;
        pic.presentation = f.presentation;
        if (!_video.Push(pic)) Video::FreePicture(pic);
      } else {
        Log(kDebug, "decoder video frame error");
      }
    }
    FreeFrame(f);
  }
  // Runs even when nothing was popped, because pictures and sound decoded earlier may have come
  // due.
  _audio.Update(timePop);
  _video.Update(timePop);
}

// Waiting for a key frame again keeps the next stream from starting on a dependent frame.
// _video.Clear also makes pictures already on their way to the render thread stale.
bool Player::CloseStream() {
  std::lock_guard<std::mutex> g(_lock);
  Log(kDebug, "QBSDKP::Player::CloseStream");
  _waitKey = true;
  _streamOpen = false;
  _audioDecoder.reset();
  _videoDecoder.reset();
  _audioFrames.clear();
  _videoFrames.clear();
  _audio.Clear();
  _video.Clear();
  return true;
}

// Accepts only the listed speeds; 3.0, for example, returns false and changes nothing. _speed is
// atomic, so _lock is not needed for it.
bool Player::SetSpeed(float speed) {
  for (float s : kSpeeds) {
    if (std::fabs(speed - s) <= FLT_EPSILON) {
      _speed = speed;
      _audio.SetSpeed(speed);
      return true;
    }
  }
  return false;
}

// inUse is cleared last, so the slot is not offered again before its stream, sound and views have
// been closed.
void Player::Release() {
  CloseStream();
  _audio.Release();
  _video.Close();
  inUse = false;
}

}  // namespace QBSDKP
