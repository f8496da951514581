// Picture side of a player: decoded pictures wait here until due, then the
// render thread presents them into up to five views (SDL windows made from
// host windows).
#pragma once
#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QBSDKP/qbsdkp.h"
#include "frames.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace QBSDKP {

class Player;

struct VideoParams {
  int codec = 0;
  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 0;
};

struct IconSlot {
  bool used = false;
  QbspRect rect{0, 0, 0, 0};
  SDL_Texture* texture = nullptr;
};

// Source and destination of a draw, in texture and window pixels.
struct DrawRects {
  int sx, sy, sw, sh;
  int dx, dy, dw, dh;
};

// Step 4.5/4.6 geometry, apart so it can be checked without a window. False
// when a rectangle is empty (nothing to draw).
bool ComputeDrawRects(const QbspRect& V, const QbspRect& Z, const QbspRect& I, int tw, int th,
                      bool keepRatio, DrawRects& out);

class View {
 public:
  // Render thread only.
  void Init(void* hwnd, const QbspRect& rect, bool preview, int width, int height);
  // Tears down what the owners up to the given claim left: the SDL objects
  // and their pending read-back. A read-back a newer owner asked for stays.
  void Release(uint64_t upToClaim);
  // Read-back notifications are appended to done, to be called once no
  // engine lock is held (the host may call the engine from them).
  void Draw(VideoFrame& pic, std::vector<std::function<void()>>& done);
  bool Refresh();
  void PushWindowSize();

  std::mutex lock;  // rect lists, pending read-back, the Ex setters
  std::map<uint64_t, QbspRectList> rectLists;
  bool overlay = false;
  Player* player = nullptr;
  int crop = 0;
  QbspRect viewRect{0, 0, 0, 0}, zoomRect{0, 0, 0, 0}, imageRect{0, 0, 0, 0};
  int index = 0;
  // Taken by an owner; set and cleared under the Video's view lock. A closed
  // Video frees its slots at once, before the render thread has torn them
  // down: that teardown is queued ahead of any set-up for a new owner.
  std::atomic<bool> inUse{false};
  // Counts the times the slot was handed out, so a queued teardown knows
  // which owners it is for.
  std::atomic<uint64_t> claims{0};
  std::atomic<bool> visible{false};
  bool keepRatio = false;
  bool drawnSinceSetUp = false;  // render thread: for the view trace
  void* hwnd = nullptr;
  SDL_Window* window = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::atomic<int> textureWidth{0}, textureHeight{0};
  std::string osdText;
  int osdValues[4] = {0, 0, 0, 0};
  bool osdSet = false;
  void* readBackBuffer = nullptr;
  std::function<void()> readBackDone;
  uint64_t readBackClaim = 0;  // the owner that asked for the read-back
  std::mutex iconLock;
  std::atomic<int> highestIcon{0};
  IconSlot icons[QBSP_ICON_MAX_NUMBER];

 private:
  void DestroySdl();
};

class Video {
 public:
  Video();
  void Init(Player* player, const VideoParams& params);
  void SetParams(const VideoParams& params) { _params = params; }
  bool Initialised() const { return _initialised; }
  const VideoParams& Params() const { return _params; }

  int CreateView(void* hwnd, const QbspRect& rect, bool preview);
  bool Push(const VideoFrame& pic);
  void Update(int64_t t);
  void Clear();
  void Close();
  bool Screenshot(QbspScreenshotCallback cb, int playerIndex);
  size_t Queued() { return _pictures.size(); }
  bool HasLastPicture();

  // Render thread: callback, plug-ins, views, then keep as last picture.
  // A picture handed over before the last Clear() is only freed.
  void Present(VideoFrame pic, uint64_t generation);
  // Render thread: presents the pictures waiting for it, oldest first.
  void PresentPending();
  // Due pictures that may wait for the render thread per player.
  static constexpr size_t kMaxWaitingPictures = 3;
  // Pictures given up because the render thread had not shown the one
  // before them yet (the renderer fell behind).
  uint64_t SkippedPictures() const { return _skipped.load(); }
  // A stream opens: the skip count the log tells starts again from 0.
  void StartCounting() { _skippedAtOpen = _skipped.load(); }

  View views[QBSP_VIEW_MAX_NUMBER];
  std::mutex viewLock;
  std::atomic<int> highestView{0};

  static void FreePicture(VideoFrame& f);
  // Before drawing into a picture: one whose planes are the decoder's is
  // copied into a buffer of our own first. False without memory.
  static bool MakeWritable(VideoFrame& f);

 private:
  Player* _player = nullptr;
  std::atomic<bool> _initialised{false};
  VideoParams _params;
  FrameQueue<VideoFrame> _pictures{[](VideoFrame& f) { FreePicture(f); }};
  std::mutex _pictureLock;
  VideoFrame _last;
  // A few due pictures wait for the render thread per player, with one
  // render task for all of them: when the renderer falls behind, the oldest
  // waiting picture is given up for the newest, so the pictures held stay a
  // fixed number per player whatever the machine's speed.
  struct Waiting {
    VideoFrame pic;
    uint64_t generation;
  };
  std::mutex _handoffLock;
  std::deque<Waiting> _waiting;
  bool _taskPosted = false;
  std::atomic<uint64_t> _skipped{0};
  std::atomic<uint64_t> _skippedAtOpen{0};
  // Counts Clear() calls; a picture carries the count from when it left the
  // queue, so one still on its way to the render thread when the stream
  // closes is recognised as stale.
  std::atomic<uint64_t> _generation{0};
};

}  // namespace QBSDKP
