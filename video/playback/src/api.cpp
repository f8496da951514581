// The exported flat C face. Every export traces, checks its indexes, and
// hands the work to the engine; nothing throws across it.
#include <SDL.h>

#include <cstring>

#include "QBSDKP/qbsdkp.h"
#include "log.h"
#include "manager.h"

using namespace QBSDKP;

namespace {

// Accepts 0 up to PLAYER_MAX_NUMBER - 1 and logs anything else. It must pass before a caller's
// index reaches GetPlayer, and it says nothing about whether that player is in use.
bool playerOk(int p) {
  if (p >= 0 && p < Manager::PLAYER_MAX_NUMBER) return true;
  Log(kDebug, "%s\"index out range\"", "( nPlayer >= 0 && nPlayer < Manager::PLAYER_MAX_NUMBER ) && ");
  return false;
}

// Works like playerOk for view indexes; name changes only the parameter name shown in the log
// line.
bool viewOk(int v, const char* name = "nView") {
  if (v >= 0 && v < Manager::VIEW_MAX_NUMBER) return true;
  Log(kDebug, "( %s >= 0 && %s < Manager::VIEW_MAX_NUMBER ) && \"index out range\"", name, name);
  return false;
}

Manager& M() { return Manager::Instance(); }

// Posts a single task that applies f to each entry of the player's views array, in use or not. The
// task may run after the export has returned, so f must capture by value, as the rect and crop
// callers do; a captured reference to a local would dangle.
template <typename F>
void forViews(int player, F f) {
  Video* video = &M().GetPlayer(player).GetVideo();
  M().PostRender([video, f] {
    for (auto& v : video->views) f(v);
  });
}

// Runs f and turns any exception into onError, since a C caller has no way to catch one. The
// result type is taken from f, so onError must convert to it, as -1 does for the int exports.
template <typename F>
auto guarded(F f, decltype(f()) onError) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return onError;
  }
}

}  // namespace

extern "C" {

QBSDKP_API bool QBSP_InitSDK(void) {
  return guarded([] { return M().Init(); }, false);
}

QBSDKP_API bool QBSP_ReleaseSDK(void) {
  return guarded([] { return M().Release(); }, false);
}

QBSDKP_API void QBSP_ConfigLog(int level, const char* directory) {
  M();
  EngineLog().Config(level, directory);
}

QBSDKP_API void QBSP_SetCallBack(QbspVideoCallback video, QbspStateCallback state) {
  M().SetCallBack(video, state);
}

QBSDKP_API bool QBSP_SetDefaultFrameControlMode(int mode) {
  M().SetDefaultFrameControlMode(mode);
  return true;
}

QBSDKP_API int QBSP_CreatePlayer(void) {
  Manager& m = M();
  Log(kDebug, "QBSP_CreatePlayer");
  return m.CreatePlayer();
}

QBSDKP_API bool QBSP_ReleasePlayer(int player) {
  Manager& m = M();
  Log(kDebug, "QBSP_ReleasePlayer: %d", player);
  if (!playerOk(player)) return false;
  Player& p = m.GetPlayer(player);
  // An index in range whose slot is not in use is refused here, so Release runs only for a player
  // marked as taken.
  if (!p.inUse) return false;
  return guarded([&] {
    p.Release();
    return true;
  }, false);
}

QBSDKP_API void QBSP_UpdateMainThread(void) {
  M();
  Log(kDebug, "QBSP_UpdateMainThread");
  Log(kDebug, "QBSDKP::Manager::UpdateMainWork1");
}

QBSDKP_API bool QBSP_OpenStream(int player, const void* header, int length) {
  Manager& m = M();
  Log(kDebug, "QBSP_OpenStream: %d", player);
  if (!playerOk(player)) return false;
  return guarded([&] { return m.GetPlayer(player).Open(header, length); }, false);
}

QBSDKP_API bool QBSP_CloseStream(int player) {
  Manager& m = M();
  Log(kDebug, "QBSP_CloseStream: %d", player);
  if (!playerOk(player)) return false;
  return m.GetPlayer(player).CloseStream();
}

QBSDKP_API bool QBSP_WriteToStreamOneFrame(int player, int type, const void* data, int size,
                                           uint64_t dts, uint64_t pts) {
  Manager& m = M();
  if (type == 1)
    Log(kDebug, "QBSP_WriteToStreamOneFrame: player: %d buffer: %p size: %d dts: %llu pts: %llu",
        player, data, size, static_cast<unsigned long long>(dts),
        static_cast<unsigned long long>(pts));
  if (!playerOk(player)) return false;
  return guarded([&] { return m.GetPlayer(player).Write(type, data, size, dts, pts); }, true);
}

QBSDKP_API bool QBSP_SetFrameControlMode(int player, int mode) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetFrameControlMode: %d", player);
  if (!playerOk(player)) return false;
  m.GetPlayer(player).SetFrameControlMode(mode);
  return true;
}

QBSDKP_API bool QBSP_SetPlaySpeed(int player, float speed) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetPlaySpeed: player: %d", player);
  if (!playerOk(player)) return false;
  return m.GetPlayer(player).SetSpeed(speed);
}

QBSDKP_API bool QBSP_SetAudioPreview(int player, bool on) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetAudioPreview: %d, %d", player, on ? 1 : 0);
  if (!playerOk(player)) return false;
  m.GetPlayer(player).GetAudio().SetEnable(on);
  return true;
}

QBSDKP_API int QBSP_CreateVideoPreview(int player, void* hwnd, const QbspRect* rect,
                                       bool preview) {
  Manager& m = M();
  // A null rect becomes four zeros, so the log call and CreateView can use r without a check.
  const QbspRect r = rect ? *rect : QbspRect{0, 0, 0, 0};
  Log(kDebug,
      "QBSP_CreateVideoPreview: player: %d hwnd: %p left: %d top: %d right: %d bottom: %d  "
      "preview: %d",
      player, hwnd, r.left, r.top, r.right, r.bottom, preview ? 1 : 0);
  if (!playerOk(player)) return -1;
  return guarded([&] { return m.GetPlayer(player).GetVideo().CreateView(hwnd, r, preview); }, -1);
}

QBSDKP_API bool QBSP_SetViewPreview(int player, int view, const QbspRect* rect, bool preview) {
  Manager& m = M();
  const QbspRect r = rect ? *rect : QbspRect{0, 0, 0, 0};
  Log(kDebug,
      "QBSP_SetViewPreview: player: %d view: %d left: %d top: %d right: %d bottom: %d  "
      "preview: %d",
      player, view, r.left, r.top, r.right, r.bottom, preview ? 1 : 0);
  if (!playerOk(player) || !viewOk(view)) return false;
  View* v = &m.GetPlayer(player).GetVideo().views[view];
  // r is a copy taken before posting, because the caller's rect may no longer exist when the task
  // runs. v stays a plain pointer into the player's views array, so that array must not move while
  // tasks are pending.
  m.PostRender([v, r, preview] {
    {
      // Setting all three rects to the same area discards any earlier zoom or image rect. The
      // inner scope gives the lock back before PushWindowSize is called.
      std::lock_guard<std::mutex> g(v->lock);
      v->viewRect = v->zoomRect = v->imageRect = r;
    }
    v->visible = preview;
    // The host resized its window: tell SDL, so the renderer follows.
    v->PushWindowSize();
  });
  return true;
}

QBSDKP_API bool QBSP_SetViewRatioPreview(int player, int view, bool keepRatio) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetViewRatioPreview: player: %d view: %d preview: %d", player, view,
      keepRatio ? 1 : 0);
  if (!playerOk(player) || !viewOk(view)) return false;
  View* v = &m.GetPlayer(player).GetVideo().views[view];
  m.PostRender([v, keepRatio] {
    std::lock_guard<std::mutex> g(v->lock);
    v->keepRatio = keepRatio;
  });
  return true;
}

QBSDKP_API bool QBSP_ReleaseVideoPreview(int player, int view) {
  Manager& m = M();
  Log(kDebug, "QBSP_ReleaseVideoPreview: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view)) return false;
  m.GetPlayer(player).GetVideo().Close();
  return true;
}

QBSDKP_API bool QBSP_ZoomView(int player, const QbspRect* rect) {
  M();
  Log(kDebug, "QBSP_ZoomView: player: %d", player);
  if (!playerOk(player) || !rect) return false;
  const QbspRect r = *rect;
  forViews(player, [r](View& v) {
    std::lock_guard<std::mutex> g(v.lock);
    v.zoomRect = r;
  });
  return true;
}

QBSDKP_API bool QBSP_ZoomViewEx(int player, int view, const QbspRect* rect) {
  Manager& m = M();
  Log(kDebug, "QBSP_ZoomViewEx: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view) || !rect) return false;
  View& v = m.GetPlayer(player).GetVideo().views[view];
  // Writes the one view directly under its lock, so the new rect is in place on return, whereas
  // QBSP_ZoomView leaves it to a posted task. The SetImageRect and SetVideoCrop pairs are split
  // the same way.
  std::lock_guard<std::mutex> g(v.lock);
  v.zoomRect = *rect;
  return true;
}

QBSDKP_API bool QBSP_SetImageRect(int player, const QbspRect* rect) {
  M();
  Log(kDebug, "QBSP_SetImageRect: player: %d", player);
  if (!playerOk(player) || !rect) return false;
  const QbspRect r = *rect;
  forViews(player, [r](View& v) {
    std::lock_guard<std::mutex> g(v.lock);
    v.imageRect = r;
  });
  return true;
}

QBSDKP_API bool QBSP_SetImageRectEx(int player, int view, const QbspRect* rect) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetImageRectEx: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view) || !rect) return false;
  View& v = m.GetPlayer(player).GetVideo().views[view];
  std::lock_guard<std::mutex> g(v.lock);
  v.imageRect = *rect;
  return true;
}

QBSDKP_API bool QBSP_RefreshWindow(int player) {
  M();
  Log(kDebug, "QBSP_RefreshWindow: player: %d", player);
  if (!playerOk(player)) return false;
  forViews(player, [](View& v) { v.Refresh(); });
  return true;
}

QBSDKP_API bool QBSP_RefreshWindowEx(int player, int view) {
  Manager& m = M();
  Log(kDebug, "QBSP_RefreshWindowEx: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view)) return false;
  View* v = &m.GetPlayer(player).GetVideo().views[view];
  // A hidden view gets no task, and the caller sees false.
  if (!v->visible) return false;
  m.PostRender([v] { v->Refresh(); });
  return true;
}

QBSDKP_API bool QBSP_GetBitmapSize(int player, int view, int* width, int* height) {
  Manager& m = M();
  Log(kDebug, "QBSP_GetBitmapSize: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view, "nViewer")) return false;
  View& v = m.GetPlayer(player).GetVideo().views[view];
  if (width) *width = v.textureWidth;
  if (height) *height = v.textureHeight;
  return true;
}

QBSDKP_API bool QBSP_GetBitmap(int player, int view, void* buffer) {
  Manager& m = M();
  Log(kDebug, "QBSP_GetBitmap: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view, "nViewer")) return false;
  View& v = m.GetPlayer(player).GetVideo().views[view];
  // Only files a request: buffer, claim count and completion handler are stored together under the
  // lock, so a reader holding it sees a matching set. The pointer itself is kept, so the buffer
  // must stay valid until the request is finished, and a second call replaces a request still
  // waiting.
  std::lock_guard<std::mutex> g(v.lock);
  v.readBackBuffer = buffer;
  v.readBackClaim = v.claims.load();
  v.readBackDone = [player] {
    // The state callback is looked up when this handler runs, not when the request is filed, so
    // one set in between is the one called, and with none set there is no notification.
    if (auto cb = Manager::Instance().StateCallback()) cb(player, QBSP_STATE_BITMAP_READY);
  };
  return true;
}

QBSDKP_API bool QBSP_Screenshot(int player, QbspScreenshotCallback callback) {
  Manager& m = M();
  Log(kDebug, "QBSP_Screenshot: player: %d", player);
  if (!playerOk(player)) return false;
  return m.GetPlayer(player).GetVideo().Screenshot(callback, player);
}

QBSDKP_API int QBSDKP_GetIOSView(int player, int view) {
  M();
  Log(kDebug, "QBSDKP_GetIOSView: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view)) return 0;
  return 0;
}

QBSDKP_API bool QBSP_SetRectList(int player, const QbspRectList* list) {
  Manager& m = M();
  if (!playerOk(player) || !list) return false;
  // The struct is copied before posting so the task does not touch the caller's list object. It
  // goes to view 0, the same view QBSP_EnableTlvOverlay switches.
  const QbspRectList copy = *list;
  View* v = &m.GetPlayer(player).GetVideo().views[0];
  m.PostRender([v, copy] {
    std::lock_guard<std::mutex> g(v->lock);
    v->rectLists.emplace(copy.timestamp, copy);  // an existing timestamp stays
  });
  return true;
}

QBSDKP_API bool QBSP_EnableTlvOverlay(int player, bool on) {
  Manager& m = M();
  if (!playerOk(player)) return false;
  View* v = &m.GetPlayer(player).GetVideo().views[0];
  m.PostRender([v, on] {
    std::lock_guard<std::mutex> g(v->lock);
    v->overlay = on;
  });
  return true;
}

QBSDKP_API int QBSP_AddIconData(int player, int view, const void* pixels, int pitch, int width,
                                int height, const QbspRect* where) {
  Manager& m = M();
  Log(kDebug, "QBSP_AddIconData: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view)) return -1;
  View* v = &m.GetPlayer(player).GetVideo().views[view];
  int slot = -1;
  {
    // The slot is picked on the calling thread so its number can be returned at once; the texture
    // follows in the posted task. For a view in use, holding iconLock over both search and marking
    // keeps two callers from choosing the same free slot. With every slot used the result is -1.
    std::lock_guard<std::mutex> g(v->iconLock);
    for (int i = 0; i < QBSP_ICON_MAX_NUMBER; ++i) {
      if (!v->icons[i].used) {
        v->icons[i].used = v->inUse;
        slot = i;
        break;
      }
    }
    if (slot < 0) return -1;
    // This loop raises highestIcon to slot and never lowers it. With slot 3 and a stored 1 the
    // exchange writes 3; if the stored value has meanwhile become 5, the failed exchange loads 5
    // into cur and the loop ends. A spurious failure of the weak form just tries again.
    int cur = v->highestIcon.load();
    while (slot > cur && !v->highestIcon.compare_exchange_weak(cur, slot)) {
    }
  }
  const QbspRect r = where ? *where : QbspRect{0, 0, 0, 0};
  // pixels is captured as a pointer, so the caller must keep the image alive until this task has
  // run. Bad data or an SDL failure is only logged here: the caller already has the slot number,
  // and the used flag is left as it was.
  m.PostRender([v, slot, pixels, pitch, width, height, r] {
    if (!v->renderer) return;
    // The ABGR8888 format used below takes four bytes per pixel, so an icon 100 pixels wide needs
    // a pitch of at least 400 to hold a full row.
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) {
      Log(kError, "icon data error");
      return;
    }
    SDL_Texture* t = SDL_CreateTexture(v->renderer, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_STATIC, width, height);
    // The tests run left to right, so the texture is known to exist before SDL uses it. On failure
    // the unfinished texture is destroyed and whatever the slot already held stays in place.
    if (!t || SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND) != 0 ||
        SDL_UpdateTexture(t, nullptr, pixels, pitch) != 0) {
      Log(kError, "%s", SDL_GetError());
      if (t) SDL_DestroyTexture(t);
      return;
    }
    // Creation and upload happen before the lock, which covers only the swap. The old texture is
    // destroyed before its pointer is overwritten, or it would leak.
    std::lock_guard<std::mutex> g(v->iconLock);
    if (v->icons[slot].texture) SDL_DestroyTexture(v->icons[slot].texture);
    v->icons[slot].texture = t;
    v->icons[slot].rect = r;
  });
  return slot;
}

QBSDKP_API bool QBSP_RemIconData(int player, int view, int icon) {
  Manager& m = M();
  Log(kDebug, "QBSP_RemIconData: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view)) return false;
  if (icon < 0 || icon >= QBSP_ICON_MAX_NUMBER) return false;
  View* v = &m.GetPlayer(player).GetVideo().views[view];
  // The slot stays used until the task runs, so an icon added before then gets another slot.
  // Clearing the pointer along with the flag stops a later add or removal from destroying the same
  // texture twice.
  m.PostRender([v, icon] {
    std::lock_guard<std::mutex> g(v->iconLock);
    if (v->icons[icon].texture) SDL_DestroyTexture(v->icons[icon].texture);
    v->icons[icon].texture = nullptr;
    v->icons[icon].used = false;
  });
  return true;
}

QBSDKP_API bool QBSP_SetOSD(int player, int view, const QbspOsdInfo* osd) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetOSD: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view) || !osd) return false;
  View& v = m.GetPlayer(player).GetVideo().views[view];
  std::lock_guard<std::mutex> g(v.lock);
  v.osdText = osd->text ? osd->text : "";
  // The copy length comes from the view's array, so osd->values must be at least that large.
  std::memcpy(v.osdValues, osd->values, sizeof v.osdValues);
  v.osdSet = true;
  return true;
}

QBSDKP_API bool QBSP_SetVideoCrop(int player, int crop) {
  M();
  Log(kDebug, "QBSP_SetVideoCrop: player: %d", player);
  if (!playerOk(player)) return false;
  forViews(player, [crop](View& v) {
    std::lock_guard<std::mutex> g(v.lock);
    v.crop = crop;
  });
  return true;
}

QBSDKP_API bool QBSP_SetVideoCropEx(int player, int view, int crop) {
  Manager& m = M();
  Log(kDebug, "QBSP_SetVideoCropEx: player: %d view: %d", player, view);
  if (!playerOk(player) || !viewOk(view)) return false;
  View& v = m.GetPlayer(player).GetVideo().views[view];
  std::lock_guard<std::mutex> g(v.lock);
  v.crop = crop;
  return true;
}

QBSDKP_API int QBSP_AddPostProcess(const char* libraryPath, const char* name) {
  return guarded([&] { return M().AddPostProcess(libraryPath, name); }, -1);
}

QBSDKP_API int QBSP_RemovePostProcess(int slot) { return M().RemovePostProcess(slot); }

QBSDKP_API int QBSDKP_GenSoundWave(const char* content, int) {
  M();
  Log(kDebug, "QBSDKP_GenSoundWave, content: %s", content ? content : "");
  return 0;
}

QBSDKP_API int QBSDKP_PlayVoice(int, int, int) { return 0; }
QBSDKP_API int QBSDKP_StartVoice(int, int, int, int, int) { return 0; }
QBSDKP_API int QBSDKP_StopVoice(void) { return 0; }
// The alias attribute makes this a second name for the QBSDKP_StopVoice code. Its target must be
// defined in the same translation unit under the plain symbol name, which extern "C" provides.
QBSDKP_API int QBSDKP_StopSoundWave(void) __attribute__((alias("QBSDKP_StopVoice")));

}  // extern "C"
