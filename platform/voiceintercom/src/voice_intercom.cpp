// Talk-back sound on SDL2: 8 kHz mono 16-bit devices, G.711 on the outside.
#include "vkvoiceintercom/voice_intercom.h"
#include "vkos/vkos_console.h"

#include <SDL.h>
#include <stdio.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kMaxSend = 1 << 20;  // one call never queues more than this

struct State {
  std::mutex lock;
  int codec = 0;
  bool audioInit = false;
  SDL_AudioDeviceID capture = 0;
  SDL_AudioDeviceID playback = 0;
  std::atomic<VIC_CaptureCallback> proc{nullptr};
  std::atomic<int> captureCodec{0};
};

State& S() {
  static State* s = new State();
  return *s;
}

void CaptureCb(void*, Uint8* stream, int len) {
  VIC_CaptureCallback proc = S().proc.load();
  int codec = S().captureCodec.load();
  if (!proc || codec == 0 || len <= 0) return;
  int samples = len / 2;
  std::vector<unsigned char> out(static_cast<size_t>(samples));
  const Sint16* pcm = reinterpret_cast<const Sint16*>(stream);
  for (int i = 0; i < samples; ++i)
    out[i] = codec == VIC_CODEC_G711A ? VIC_LinearToAlaw(pcm[i]) : VIC_LinearToUlaw(pcm[i]);
  proc(out.data(), samples);
}

void CloseDevices(State& s) {
  if (s.capture) SDL_CloseAudioDevice(s.capture);
  if (s.playback) SDL_CloseAudioDevice(s.playback);
  s.capture = s.playback = 0;
  if (s.audioInit) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.audioInit = false;
  }
}

}  // namespace

extern "C" {

int VIC_IniTalk(int codec) {
  if (codec != VIC_CODEC_G711A && codec != VIC_CODEC_G711U) return -1;
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.codec = codec;
  s.captureCodec = codec;
  if (s.capture || s.playback) return 0;
  if (!s.audioInit) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      vkos_console_printf(2, "vkvoiceintercom: no audio (%s); talk-back stays silent\n", SDL_GetError());
      return 0;
    }
    s.audioInit = true;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 160;
  want.callback = &CaptureCb;
  SDL_AudioSpec have;
  // SDL converts to our format; only the sample layout is fixed.
  s.capture = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (!s.capture)
    vkos_console_printf(2, "vkvoiceintercom: no capture device (%s); nothing is sent\n", SDL_GetError());
  else
    SDL_PauseAudioDevice(s.capture, 0);
  want.callback = nullptr;
  want.samples = 320;
  s.playback = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!s.playback)
    vkos_console_printf(2, "vkvoiceintercom: no output device (%s); camera sound is dropped\n",
            SDL_GetError());
  else
    SDL_PauseAudioDevice(s.playback, 0);
  return 0;
}

int VIC_RegisterCallBack(VIC_CaptureCallback proc) {
  S().proc = proc;
  return 0;
}

int VIC_SendVoiceData(const unsigned char* data, int length) {
  if (!data || length <= 0) return 0;
  if (length > kMaxSend) length = kMaxSend;
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.codec == 0) return -1;
  if (!s.playback) return 0;
  std::vector<Sint16> pcm(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    pcm[i] = s.codec == VIC_CODEC_G711A ? VIC_AlawToLinear(data[i]) : VIC_UlawToLinear(data[i]);
  SDL_QueueAudio(s.playback, pcm.data(), static_cast<Uint32>(pcm.size() * sizeof(Sint16)));
  return 0;
}

int VIC_EndTalk(void) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.captureCodec = 0;
  s.codec = 0;
  CloseDevices(s);
  return 0;
}

int VIC_HasCaptureDevice(void) {
  std::lock_guard<std::mutex> g(S().lock);
  return S().capture != 0;
}

int VIC_HasPlaybackDevice(void) {
  std::lock_guard<std::mutex> g(S().lock);
  return S().playback != 0;
}

}  // extern "C"
