#include "library_hooks.h"

#ifdef MVP_HAVE_QBMP_SDK
#include <qbmp_sdk/qbmp_sdk.h>

#include "qbmp_player.h"
#endif

#include <mutex>

#include "facade_log.h"
#include "recorder_hook.h"

namespace mvp {

namespace {

const char* kSlotNames[HOOK_COUNT] = {"cloud", "rtsp", "media-server", "rtmp"};

struct Hooks {
  std::mutex lock;
  TransportHooks slots[HOOK_COUNT];
  std::function<void()> cloudReset;
  IRecorder* recorder = nullptr;
};

Hooks& H() {
  static Hooks* h = new Hooks();
  return *h;
}

}  // namespace

int QbmpLibraryInit() {
#ifndef MVP_HAVE_QBMP_SDK
  MVP_LOG("qbmp_sdk not built in, QBMP streams cannot play\n");
  return -1;
#else
  CQbmpPlayer::Register();
  return CQbmpPlayer::Init();
#endif
}

void QbmpLibraryRelease() {
#ifdef MVP_HAVE_QBMP_SDK
  QBMP_UnInit();
#endif
}

void SetTransportHooks(HookSlot slot, TransportHooks hooks) {
  if (slot < 0 || slot >= HOOK_COUNT) return;
  std::lock_guard<std::mutex> g(H().lock);
  H().slots[slot] = std::move(hooks);
}

void RunTransportInit() {
  for (int i = 0; i < HOOK_COUNT; ++i) {
    std::function<int()> f;
    {
      std::lock_guard<std::mutex> g(H().lock);
      f = H().slots[i].init;
    }
    if (f)
      f();
    else
      MVP_LOG("%s library not built in, its set-up is skipped\n", kSlotNames[i]);
  }
}

void RunTransportRelease() {
  // Release runs in the reverse of the set-up order: RTMP, media server,
  // RTSP, cloud.
  for (int i = HOOK_COUNT - 1; i >= 0; --i) {
    std::function<void()> f;
    {
      std::lock_guard<std::mutex> g(H().lock);
      f = H().slots[i].release;
    }
    if (f) f();
  }
}

void SetCloudReset(std::function<void()> reset) {
  std::lock_guard<std::mutex> g(H().lock);
  H().cloudReset = std::move(reset);
}

void RunCloudReset() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> g(H().lock);
    f = H().cloudReset;
  }
  if (f)
    f();
  else
    MVP_LOG("cloud library not built in, nothing to reset\n");
}

IRecorder* Recorder() {
  std::lock_guard<std::mutex> g(H().lock);
  return H().recorder;
}

void SetRecorder(IRecorder* recorder) {
  std::lock_guard<std::mutex> g(H().lock);
  H().recorder = recorder;
}

}  // namespace mvp

// ---- media-server player: fills the media-server slot when built in ----
#ifdef MVP_HAVE_VKMEDIASVRPLAYER2
#include "velko_player.h"

namespace mvp {
namespace {
const bool kVelkoHooks = (SetTransportHooks(HOOK_VELKO, CVelkoPlayer::Hooks()), true);
}  // namespace
}  // namespace mvp
#endif

// ---- RTSP player: fills the RTSP slot when built in ----
#if defined(MVP_HAVE_VKRTSPCLIENT) && defined(MVP_HAVE_QBMP_SDK)
#include "rtsp_player.h"

namespace mvp {
namespace {
const bool kRtspHooks = (SetTransportHooks(HOOK_RTSP, CRtspPlayer::Hooks()), true);
}  // namespace
}  // namespace mvp
#endif

// ---- RTMP player: fills the RTMP slot when built in ----
#ifdef MVP_HAVE_QMC
#include "rtmp_player.h"

namespace mvp {
namespace {
const bool kRtmpHooks = (SetTransportHooks(HOOK_RTMP, CRtmpPlayer::Hooks()), true);
}  // namespace
}  // namespace mvp
#endif
