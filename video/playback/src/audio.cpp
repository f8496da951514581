/*
 * Carries sound blocks to the SDL audio device in two stages. Audio holds a player's blocks in
 * _pcm until Update finds one due, then frees it or enqueues it on the AudioOutput obtained from
 * Manager, whose byte queue SDL drains through Fill. Block data is released with QBSDKP_FREE, so
 * it must come from the tracked allocator. Opening and closing the device are posted as tasks;
 * _control orders those requests, while _lock guards the queue shared with the SDL callback.
 */
#include "audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "log.h"
#include "manager.h"

namespace QBSDKP {

void Audio::FreeBlock(AudioFrame& f) {
  QBSDKP_FREE(f.data);
  f.data = nullptr;
}

AudioOutput::~AudioOutput() { Drop(); }

void AudioOutput::Open(int channels, int frequency, int bits) {
  std::lock_guard<std::recursive_mutex> c(_control);
  // Close takes _control again while Open holds it, which is why that mutex is recursive.
  Close();
  Log(kDebug, "OpenAudio: channels %d  samples %d  bits %d", channels, frequency, bits);
  const int bytesPerSample = bits == 32 ? 4 : 2;
  {
    std::lock_guard<std::mutex> g(_lock);
    // Caps the queue at half a second of sound, with a floor of 8192 bytes: 48000 Hz stereo at 16
    // bits gives 96000, while 8000 Hz mono gives 8000 and is raised to 8192.
    _cap = std::max<size_t>(8192, static_cast<size_t>(std::max(frequency, 1)) *
                                      std::max(channels, 1) * bytesPerSample / 2);
  }
  _frequency = frequency;
  _format = bits == 32 ? AUDIO_S32LSB : AUDIO_S16LSB;
  const int fmt = _format;
  _post([this, channels, frequency, fmt] {
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = frequency;
    want.format = static_cast<SDL_AudioFormat>(fmt);
    want.channels = static_cast<Uint8>(std::min(std::max(channels, 1), 8));
    want.silence = 0;
    want.samples = 1024;
    want.size = 8192;
    want.callback = &AudioOutput::SdlCallback;
    want.userdata = this;
    if (SDL_OpenAudio(&want, nullptr) == 0) {
      SDL_PauseAudio(0);
    } else {
      Log(kError, "%s", SDL_GetError());
    }
  });
  // Records that an open was posted, not that the device has started.
  _open = true;
}

void AudioOutput::Close() {
  std::lock_guard<std::recursive_mutex> c(_control);
  Log(kDebug, "CloseAudio");
  if (!_open) return;
  // Always posted: the open task may still be waiting in the render queue,
  // and the device it opens must not stay open.
  _post([] {
    if (SDL_GetAudioStatus() != SDL_AUDIO_STOPPED) SDL_CloseAudio();
  });
  Drop();
  _open = false;
}

void AudioOutput::OpenIfClosed(int channels, int frequency, int bits) {
  std::lock_guard<std::recursive_mutex> c(_control);
  if (!_open) Open(channels, frequency, bits);
}

void AudioOutput::Drop() {
  std::deque<AudioFrame> old;
  {
    std::lock_guard<std::mutex> g(_lock);
    // Blocks are swapped out under the lock and freed after it, so the audio callback is not held
    // up by the freeing.
    old.swap(_queue);
    _head = 0;
    _bytes = 0;
  }
  for (auto& f : old) Audio::FreeBlock(f);
}

size_t AudioOutput::QueuedBytes() {
  std::lock_guard<std::mutex> g(_lock);
  return _bytes - _head;
}

void AudioOutput::Enqueue(const AudioFrame& block) {
  std::deque<AudioFrame> dropped;
  {
    std::lock_guard<std::mutex> g(_lock);
    _queue.push_back(block);
    _bytes += static_cast<size_t>(std::max(block.size, 0));
    // _bytes counts whole blocks and _head the part of the front one already played. With a cap of
    // 8192, a 6000 byte block played to 1000 and a new one of 5000 leave 10000 waiting, so the
    // front is dropped and 5000 remain. The newest block is kept even if it alone exceeds the cap.
    while (_queue.size() > 1 && _bytes - _head > _cap) {
      _bytes -= static_cast<size_t>(std::max(_queue.front().size, 0));
      dropped.push_back(_queue.front());
      _queue.pop_front();
      _head = 0;
    }
  }
  for (auto& f : dropped) Audio::FreeBlock(f);
}

void AudioOutput::Fill(uint8_t* stream, int len) {
  if (!stream || len <= 0) return;
  // Zero is silence in both signed formats, so whatever the queue cannot fill plays as a gap
  // instead of stale data.
  std::memset(stream, 0, static_cast<size_t>(len));
  size_t offset = 0;
  std::deque<AudioFrame> done;
  {
    std::lock_guard<std::mutex> g(_lock);
    while (!_queue.empty() && offset < static_cast<size_t>(len)) {
      AudioFrame& f = _queue.front();
      const size_t size = static_cast<size_t>(std::max(f.size, 0));
      const size_t n = std::min(static_cast<size_t>(len) - offset, size - _head);
      if (n && f.data) std::memcpy(stream + offset, f.data + _head, n);
      offset += n;
      _head += n;
      if (_head >= size) {
        _bytes -= size;
        done.push_back(f);
        _queue.pop_front();
        _head = 0;
      }
    }
  }
  for (auto& f : done) Audio::FreeBlock(f);
}

void AudioOutput::SdlCallback(void* user, uint8_t* stream, int len) {
  static_cast<AudioOutput*>(user)->Fill(stream, len);
}

int Audio::ScaledRate() const {
  return static_cast<int>(static_cast<float>(_params.sampleRate) * _speed.load());
}

void Audio::Init(Player* player, const AudioParams& params) {
  // Release also switches sound off, so SetEnable has to be called again after each Init.
  Release();
  _params = params;
  _initialised = true;
  _player = player;
  _pcm.SetCapacity(FrameQueue<AudioFrame>::kUnbounded);
}

void Audio::SetEnable(bool on) {
  Log(kDebug, "QBSDKP::Audio::SetEnable %d", on ? 1 : 0);
  if (on == _enabled) return;
  _enabled = on;
  AudioOutput& out = Manager::Instance().Output();
  if (!on) {
    if (out.IsOpen()) out.Close();
  } else {
    out.Open(_params.channels, ScaledRate(), _params.bits);
  }
}

void Audio::SetSpeed(float speed) {
  // The device rate is fixed when it opens, so a speed change reopens it: 44100 Hz at speed 2 asks
  // for 88200.
  _speed = speed;
  if (_enabled) {
    AudioOutput& out = Manager::Instance().Output();
    if (out.IsOpen()) out.Close();
    out.Open(_params.channels, ScaledRate(), _params.bits);
  }
}

bool Audio::Push(const AudioFrame& block) { return _pcm.PushFrame(block); }

void Audio::Update(int64_t t) {
  AudioFrame f;
  if (!_pcm.PopDue(t, f)) return;
  if (_enabled) {
    AudioOutput& out = Manager::Instance().Output();
    out.OpenIfClosed(_params.channels, _params.sampleRate, _params.bits);
    out.Enqueue(f);
  } else {
    FreeBlock(f);
  }
}

void Audio::Clear() {
  _player = nullptr;
  _pcm.clear();
}

void Audio::Release() {
  // The output is closed only if this Audio had enabled it, so the test must come before _enabled
  // is cleared.
  if (_enabled) Manager::Instance().Output().Close();
  _initialised = false;
  _enabled = false;
  Clear();
}

}  // namespace QBSDKP
