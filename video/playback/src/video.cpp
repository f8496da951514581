#include "video.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "allocator.h"
#include "hostwindow.h"
#include "log.h"
#include "manager.h"
#include "overlay.h"
#include "player.h"
#include "vkavdec/avdec.h"
#include "vkos/vkos_trace.h"

namespace QBSDKP {


bool ComputeDrawRects(const QbspRect& V, const QbspRect& Z, const QbspRect& I, int tw, int th,
                      bool keepRatio, DrawRects& o) {
  o.dx = I.left - V.left;
  o.dy = I.top - V.top;
  o.dw = I.right - I.left;
  o.dh = I.bottom - I.top;
  // Empty or inverted rectangles would divide by zero below: draw nothing.
  if (o.dw <= 0 || o.dh <= 0 || tw <= 0 || th <= 0) return false;
  o.sx = static_cast<int>(static_cast<float>(Z.left - V.left) / o.dw * tw);
  o.sy = static_cast<int>(static_cast<float>(Z.top - V.top) / o.dh * th);
  o.sw = static_cast<int>(static_cast<float>(Z.right - Z.left) / o.dw * tw);
  o.sh = static_cast<int>(static_cast<float>(Z.bottom - Z.top) / o.dh * th);
  if (keepRatio) {
    // Double precision, so a picture that fits the width gets it exactly.
    const double iw = o.dw, ih = o.dh;
    double scale = tw / iw;
    double width = tw / scale, height = th / scale;
    double y = (ih - height) / 2, x = o.dx;
    if (height > ih) {
      scale = th / ih;
      width = tw / scale;
      height = th / scale;
      y = 0;
      x = (iw - width) / 2;
    }
    o.dx = static_cast<int>(x);
    o.dy = static_cast<int>(y);
    o.dw = static_cast<int>(width);
    o.dh = static_cast<int>(height);
  }
  return true;
}

void View::Init(void* host, const QbspRect& rect, bool preview, int width, int height) {
  // In use was set when the slot was handed out; setting it here would
  // take back a slot whose owner closed while this set-up waited.
  Log(kDebug, "QBSDKP::View::Init");
  {
    std::lock_guard<std::mutex> g(lock);
    viewRect = zoomRect = imageRect = rect;
  }
  visible = preview;
  if (window && host != hwnd) DestroySdl();
  hwnd = host;
  if (!hwnd || window) return;
  window = SDL_CreateWindowFrom(hwnd);
  if (!window) {
    Log(kDebug, "_Window is null: %s", SDL_GetError());
    vkos::viewTrace("engine", "view %d set-up: no window: %s", index, SDL_GetError());
    return;
  }
  {
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    vkos::viewTrace("engine", "view %d set-up for window %p at %dx%d, host window %dx%d", index,
                    hwnd, rect.right - rect.left, rect.bottom - rect.top, cw, ch);
  }
  PushWindowSize();
  // Software rendering by default: it works on every X server, Xvfb included.
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    Log(kDebug, "_Renderer is null: %s", SDL_GetError());
    vkos::viewTrace("engine", "view %d set-up: no renderer: %s", index, SDL_GetError());
    return;
  }
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width,
                              height);
  if (!texture) {
    Log(kDebug, "_Texture is null: %s", SDL_GetError());
    return;
  }
  textureWidth = width;
  textureHeight = height;
  drawnSinceSetUp = false;
}

void View::PushWindowSize() {
  if (!window) return;
  QbspRect v;
  {
    std::lock_guard<std::mutex> g(lock);
    v = viewRect;
  }
  const int w = v.right - v.left, h = v.bottom - v.top;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(window, &cw, &ch);
  if (w > 0 && h > 0 && (w != cw || h != ch)) {
    vkos::viewTrace("engine", "view %d resizes the host window %dx%d to %dx%d", index, cw, ch, w,
                    h);
    SDL_SetWindowSize(window, w, h);
  }
}

void View::DestroySdl() {
  for (auto& icon : icons) {
    if (icon.texture) SDL_DestroyTexture(icon.texture);
    icon.texture = nullptr;
  }
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
  textureWidth = 0;
  textureHeight = 0;
  if (renderer) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (window) ShowHostWindow(window, hwnd);
  window = nullptr;
}

void View::Release(uint64_t upToClaim) {
  Log(kDebug, "QBSDKP::View::Release");
  if (window)
    vkos::viewTrace("engine", "view %d released (owners up to %llu)", index,
                    static_cast<unsigned long long>(upToClaim));
  visible = false;
  DestroySdl();
  std::lock_guard<std::mutex> g(lock);
  // The next player given this view starts stretched, as a new view does.
  keepRatio = false;
  if (readBackClaim <= upToClaim) {
    readBackBuffer = nullptr;
    readBackDone = nullptr;
  }
}

void View::Draw(VideoFrame& pic, std::vector<std::function<void()>>& done) {
  QbspRectList rl;
  bool taken;
  QbspRect V, Z, I;
  bool ratio, drawOverlay;
  {
    std::lock_guard<std::mutex> g(lock);
    drawOverlay = overlay;
    taken = SelectRectList(rectLists, pic.pts, rl);
    V = viewRect;
    Z = zoomRect;
    I = imageRect;
    ratio = keepRatio;
  }
  if (taken && drawOverlay && Video::MakeWritable(pic)) DrawRectList(pic, rl);
  if (!texture) return;
  const int tw = textureWidth, th = textureHeight;
  DrawRects r;
  const bool drawable = ComputeDrawRects(V, Z, I, tw, th, ratio, r);
  if (pic.width != tw || pic.height != th) {
    SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                pic.width, pic.height);
    if (!texture) {
      textureWidth = 0;
      textureHeight = 0;
      Log(kDebug, "_Texture is null: %s", SDL_GetError());
      return;
    }
    textureWidth = pic.width;
    textureHeight = pic.height;
  }
  SDL_Rect area{0, 0, pic.width, pic.height};
  SDL_UpdateYUVTexture(texture, &area, pic.planes[0], pic.strides[0], pic.planes[1],
                       pic.strides[1], pic.planes[2], pic.strides[2]);
  SDL_SetRenderDrawColor(renderer, 33, 33, 33, 255);
  SDL_RenderClear(renderer);
  if (drawable) {
    SDL_Rect s{r.sx, r.sy, r.sw, r.sh}, d{r.dx, r.dy, r.dw, r.dh};
    SDL_RenderCopy(renderer, texture, &s, &d);
  }
  {
    std::lock_guard<std::mutex> g(lock);
    if (readBackBuffer) {
      // Never more than texture width x height x 4 bytes: the host sized its
      // buffer from QBSP_GetBitmapSize, not from the window.
      int ow = 0, oh = 0;
      SDL_GetRendererOutputSize(renderer, &ow, &oh);
      const int w = textureWidth, h = textureHeight;
      SDL_Rect rr{0, 0, std::min(ow, w), std::min(oh, h)};
      bool ok = rr.w > 0 && rr.h > 0 &&
                SDL_RenderReadPixels(renderer, &rr, SDL_PIXELFORMAT_ABGR8888, readBackBuffer,
                                     w * 4) == 0;
      auto notify = std::move(readBackDone);
      readBackBuffer = nullptr;
      readBackDone = nullptr;
      if (ok && notify) done.push_back(std::move(notify));
    }
  }
  SDL_RenderPresent(renderer);
  if (!drawnSinceSetUp) {
    drawnSinceSetUp = true;
    vkos::viewTrace("engine", "view %d drew its first picture, %dx%d", index, r.dw, r.dh);
  }
}

bool View::Refresh() {
  if (!visible) return false;
  if (!renderer || !texture) return true;
  QbspRect V, Z, I;
  {
    std::lock_guard<std::mutex> g(lock);
    V = viewRect;
    Z = zoomRect;
    I = imageRect;
  }
  DrawRects r;
  const bool drawable = ComputeDrawRects(V, Z, I, textureWidth, textureHeight, false, r);
  SDL_SetRenderDrawColor(renderer, 33, 33, 33, 255);
  SDL_RenderClear(renderer);
  if (drawable) {
    SDL_Rect s{r.sx, r.sy, r.sw, r.sh}, d{r.dx, r.dy, r.dw, r.dh};
    SDL_RenderCopy(renderer, texture, &s, &d);
  }
  SDL_RenderPresent(renderer);
  return true;
}

Video::Video() {
  for (int i = 0; i < QBSP_VIEW_MAX_NUMBER; ++i) views[i].index = i;
}

void Video::FreePicture(VideoFrame& f) {
  if (f.kept)
    vkavdec::VideoDecoder::release(f.kept);
  else
    QBSDKP_FREE(f.planes[0]);
  f.kept = nullptr;
  f.planes[0] = f.planes[1] = f.planes[2] = nullptr;
}

bool Video::MakeWritable(VideoFrame& f) {
  if (!f.kept) return f.planes[0] != nullptr;
  if (!f.planes[0] || f.height <= 0) return false;
  const size_t chromaRows = static_cast<size_t>(f.height + 1) / 2;
  const size_t ySize = static_cast<size_t>(f.strides[0]) * f.height;
  const size_t cSize = static_cast<size_t>(f.strides[1]) * chromaRows;
  auto* buf = static_cast<uint8_t*>(QBSDKP_ALLOC(ySize + 2 * cSize));
  if (!buf) return false;
  std::memcpy(buf, f.planes[0], ySize);
  std::memcpy(buf + ySize, f.planes[1], cSize);
  std::memcpy(buf + ySize + cSize, f.planes[2], cSize);
  vkavdec::VideoDecoder::release(f.kept);
  f.kept = nullptr;
  f.planes[0] = buf;
  f.planes[1] = buf + ySize;
  f.planes[2] = buf + ySize + cSize;
  f.strides[2] = f.strides[1];
  return true;
}

void Video::Init(Player* player, const VideoParams& params) {
  _player = player;
  for (auto& v : views) v.player = player;
  _initialised = true;
  _params = params;
  _pictures.SetCapacity(25);
}

int Video::CreateView(void* hwnd, const QbspRect& rect, bool preview) {
  Log(kDebug, "Video::CreateView0");
  if (!hwnd) return -1;
  Log(kDebug, "Video::CreateView1");
  int index = -1;
  uint64_t claim = 0;
  {
    std::lock_guard<std::mutex> g(viewLock);
    for (int i = 0; i < QBSP_VIEW_MAX_NUMBER; ++i) {
      if (!views[i].inUse) {
        views[i].inUse = true;
        claim = ++views[i].claims;
        index = i;
        break;
      }
    }
  }
  Log(kDebug, "QBSDKP::Video::CreateView2");
  if (index < 0) {
    vkos::viewTrace("engine", "no view left to hand out");
    return -1;
  }
  vkos::viewTrace("engine", "view %d handed out (owner %llu) for %dx%d", index,
                  static_cast<unsigned long long>(claim), rect.right - rect.left,
                  rect.bottom - rect.top);
  View* v = &views[index];
  Log(kDebug, "QBSDKP::Video::CreateView3");
  if (preview) {
    const int w = _params.width, h = _params.height;
    Manager::Instance().PostRender([v, hwnd, rect, preview, w, h, claim] {
      // An owner that closed while its set-up waited gets none: the
      // teardown queued behind would only undo it.
      if (!v->inUse || v->claims.load() != claim) {
        vkos::viewTrace("engine", "view %d set-up of owner %llu skipped: closed", v->index,
                        static_cast<unsigned long long>(claim));
        return;
      }
      v->Init(hwnd, rect, preview, w, h);
    });
  } else {
    // Free again once released, unless the Video was closed and the slot
    // handed to a new owner meanwhile.
    Manager::Instance().PostRender([this, v, claim] {
      v->Release(claim);
      std::lock_guard<std::mutex> g(viewLock);
      if (v->claims.load() == claim) v->inUse = false;
    });
  }
  Log(kDebug, "QBSDKP::Video::CreateView4");
  int cur = highestView.load();
  while (index > cur && !highestView.compare_exchange_weak(cur, index)) {
  }
  Log(kDebug, "QBSDKP::Video::CreateView5");
  return index;
}

bool Video::Push(const VideoFrame& pic) { return _pictures.PushFrame(pic); }

void Video::Update(int64_t t) {
  // Read before the queue: a Clear() after this makes the picture stale.
  const uint64_t generation = _generation.load();
  VideoFrame pic;
  if (!_pictures.PopDue(t, pic)) return;
  VideoFrame dropped;
  bool post = false;
  uint64_t skipped = 0;
  {
    std::lock_guard<std::mutex> g(_handoffLock);
    if (_waiting.size() >= kMaxWaitingPictures) {
      dropped = _waiting.front().pic;  // never shown: give it up for the newest
      _waiting.pop_front();
      skipped = ++_skipped;
    }
    _waiting.push_back({pic, generation});
    if (!_taskPosted) _taskPosted = post = true;
  }
  if (skipped) {
    FreePicture(dropped);
    // Told with the stream's running count before the newer picture can be
    // shown, so a host (or a test) that saw that picture can tell the
    // pictures the renderer fell behind on from lost ones.
    Log(kDebug, "Player::WorkThreadProc, playerIndex:%d, pictures skipped:%llu",
        _player ? _player->Index() : 0,
        static_cast<unsigned long long>(skipped - _skippedAtOpen.load()));
  }
  if (post) Manager::Instance().PostRender([this] { PresentPending(); });
}

void Video::PresentPending() {
  for (;;) {
    Waiting w;
    {
      std::lock_guard<std::mutex> g(_handoffLock);
      if (_waiting.empty()) {
        _taskPosted = false;
        return;
      }
      w = _waiting.front();
      _waiting.pop_front();
    }
    Present(w.pic, w.generation);
  }
}

void Video::Present(VideoFrame pic, uint64_t generation) {
  if (generation != _generation.load()) {
    FreePicture(pic);
    return;
  }
  Manager& m = Manager::Instance();
  const int idx = _player ? _player->Index() : 0;
  if (auto cb = m.VideoCallback())
    cb(idx, pic.planes[0], pic.planes[1], pic.planes[2], pic.strides[0], pic.strides[1],
       pic.width, pic.height);
  m.RunPostProcess(pic);
  std::vector<std::function<void()>> done;
  {
    std::lock_guard<std::mutex> g(viewLock);
    const int hi = std::min(highestView.load(), QBSP_VIEW_MAX_NUMBER - 1);
    for (int i = 0; i <= hi; ++i)
      if (views[i].visible) views[i].Draw(pic, done);
  }
  {
    std::lock_guard<std::mutex> g(_pictureLock);
    if (generation == _generation.load()) {
      FreePicture(_last);
      _last = pic;
    } else {
      FreePicture(pic);  // the stream closed while it was shown
    }
  }
  for (auto& f : done) f();
}

void Video::Clear() {
  // Queue first: a picture popped before it is cleared still carries the
  // old count, which the increment below makes stale.
  _pictures.clear();
  {
    std::lock_guard<std::mutex> g(_handoffLock);
    for (auto& w : _waiting) FreePicture(w.pic);
    _waiting.clear();
    // A task still queued finds nothing; one dropped with the render queue
    // (engine release) must not keep later pictures from being posted.
    _taskPosted = false;
  }
  std::lock_guard<std::mutex> g(_pictureLock);
  ++_generation;
  FreePicture(_last);
  _last = VideoFrame();
}

void Video::Close() {
  vkos::viewTrace("engine", "views closed");
  _initialised = false;
  Clear();
  // The slots are free at once: a host that hides and shows again (at
  // another size each time) faster than the render thread works through
  // its queue would otherwise run out of views and keep a still picture.
  // The teardown below is queued ahead of the set-up of any view handed out
  // from now on, so a new owner always starts on a torn-down slot.
  std::array<uint64_t, QBSP_VIEW_MAX_NUMBER> closed{};
  {
    std::lock_guard<std::mutex> g(viewLock);
    for (int i = 0; i < QBSP_VIEW_MAX_NUMBER; ++i) {
      closed[i] = views[i].claims.load();
      views[i].inUse = false;
    }
  }
  Manager::Instance().PostRender([this, closed] {
    for (int i = 0; i < QBSP_VIEW_MAX_NUMBER; ++i) views[i].Release(closed[i]);
  });
}

bool Video::HasLastPicture() {
  std::lock_guard<std::mutex> g(_pictureLock);
  return _last.planes[0] != nullptr;
}

bool Video::Screenshot(QbspScreenshotCallback cb, int playerIndex) {
  std::lock_guard<std::mutex> g(_pictureLock);
  if (!_last.planes[0]) return false;
  if (cb)
    cb(playerIndex, _last.planes[0], _last.planes[1], _last.planes[2], _last.strides[0],
       _last.strides[1], _last.width, _last.height);
  return true;
}

}  // namespace QBSDKP
