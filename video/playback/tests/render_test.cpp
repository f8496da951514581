// Pictures drawn into a real X window (run under Xvfb) and read back.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its templates.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "QBSDKP/qbsdkp.h"
#include "testutil.h"

namespace {

std::mutex g_lock;
std::condition_variable g_cv;
int g_bitmaps = 0;

void onState(int, int type) {
  if (type != QBSP_STATE_BITMAP_READY) return;
  std::lock_guard<std::mutex> g(g_lock);
  ++g_bitmaps;
  g_cv.notify_all();
}

template <typename F>
bool waitFor(F cond, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

struct Pixel {
  int r, g, b;
};

class Render : public ::testing::Test {
 protected:
  // One connection for the whole run: Xvfb resets itself whenever its last
  // client leaves, and a connection made during the reset fails.
  static void SetUpTestSuite() { dpy = XOpenDisplay(nullptr); }
  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(dpy, nullptr) << "needs an X server (xvfb)";
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 400, 0, 0, 0);
    XSelectInput(dpy, win, StructureNotifyMask);
    XMapWindow(dpy, win);
    XEvent e;
    do XNextEvent(dpy, &e); while (e.type != MapNotify);
    ASSERT_TRUE(QBSP_InitSDK());
    QBSP_SetCallBack(nullptr, &onState);
    player = QBSP_CreatePlayer();
    ASSERT_GE(player, 0);
    auto h = testutil::header(1, 320, 240, 50, 1);
    ASSERT_TRUE(QBSP_OpenStream(player, h.data(), 96));
    aus = annexb::accessUnits(annexb::readFile(testutil::fixture("red_320x240.h264")), false);
    ASSERT_FALSE(aus.empty());
    feeder = std::thread([this] {
      // A live stream: one frame every 20 ms, the clip over and over.
      size_t i = 0;
      while (!stop) {
        const auto& au = aus[i % aus.size()];
        QBSP_WriteToStreamOneFrame(player, testutil::isKey(au, false) ? 1 : 2, au.data(),
                                   static_cast<int>(au.size()), i, i);
        ++i;
        std::unique_lock<std::mutex> lk(feedLock);
        feedCv.wait_for(lk, std::chrono::milliseconds(20), [this] { return stop.load(); });
      }
    });
  }
  void TearDown() override {
    stop = true;
    feedCv.notify_all();
    if (feeder.joinable()) feeder.join();
    if (player >= 0) QBSP_ReleasePlayer(player);
    QBSP_ReleaseSDK();
    if (dpy && win) XDestroyWindow(dpy, win);
    if (dpy) XSync(dpy, False);
  }
  // Asks for one read-back and waits until the state callback reports it.
  bool readBack(std::vector<uint8_t>& buf) {
    int before;
    {
      std::lock_guard<std::mutex> g(g_lock);
      before = g_bitmaps;
    }
    if (!QBSP_GetBitmap(player, view, buf.data())) return false;
    std::unique_lock<std::mutex> lk(g_lock);
    return g_cv.wait_for(lk, std::chrono::seconds(10), [before] { return g_bitmaps > before; });
  }
  // Read-backs until one shows what is asked: pictures queued before a
  // change of geometry are still drawn the old way.
  template <typename F>
  bool readUntil(std::vector<uint8_t>& buf, F ok) {
    for (int i = 0; i < 200; ++i) {
      std::fill(buf.begin(), buf.end(), 0xAB);
      if (!readBack(buf)) return false;
      if (ok()) return true;
    }
    return false;
  }
  Pixel at(const std::vector<uint8_t>& buf, int x, int y) {
    const size_t o = (static_cast<size_t>(y) * 320 + x) * 4;  // ABGR8888: R, G, B, A bytes
    return Pixel{buf[o], buf[o + 1], buf[o + 2]};
  }
  static bool isRed(Pixel p) { return p.r > 200 && p.g < 60 && p.b < 60; }
  static bool isGrey(Pixel p) { return p.r == 33 && p.g == 33 && p.b == 33; }

  static Display* dpy;
  Window win = 0;
  int player = -1;
  int view = -1;
  std::vector<std::vector<uint8_t>> aus;
  std::thread feeder;
  std::atomic<bool> stop{false};
  std::mutex feedLock;
  std::condition_variable feedCv;
};

Display* Render::dpy = nullptr;

TEST_F(Render, SolidStreamIsLetterboxedAndFollowsTheHostSize) {
  QbspRect r{0, 0, 400, 400};
  view = QBSP_CreateVideoPreview(player, reinterpret_cast<void*>(static_cast<uintptr_t>(win)), &r, true);
  ASSERT_EQ(view, 0);
  ASSERT_TRUE(QBSP_SetViewRatioPreview(player, view, true));
  int w = 0, h = 0;
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 320; }));
  EXPECT_EQ(h, 240);

  // 320x240 in 400x400 keeping the ratio: 400x300, 50 rows from the top.
  std::vector<uint8_t> buf(320 * 240 * 4 + 4096, 0xAB);
  ASSERT_TRUE(readBack(buf));
  EXPECT_TRUE(isGrey(at(buf, 160, 10)));
  EXPECT_TRUE(isGrey(at(buf, 160, 48)));
  EXPECT_TRUE(isRed(at(buf, 160, 52)));
  EXPECT_TRUE(isRed(at(buf, 5, 200)));
  for (size_t i = 320 * 240 * 4; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAB) << "overrun";

  // The host shrinks its window to 200x200: 200x150, 25 rows from the top.
  XResizeWindow(dpy, win, 200, 200);
  XSync(dpy, False);
  QbspRect small{0, 0, 200, 200};
  ASSERT_TRUE(QBSP_SetViewPreview(player, view, &small, true));
  ASSERT_TRUE(readUntil(buf, [&] { return isGrey(at(buf, 100, 190)); }));
  EXPECT_TRUE(isGrey(at(buf, 100, 10)));
  EXPECT_TRUE(isRed(at(buf, 100, 100)));
  EXPECT_TRUE(isGrey(at(buf, 100, 190)));
  // Only the window's 200x200 were read; the rest of the host's buffer is untouched.
  const Pixel outside = at(buf, 250, 100);
  EXPECT_EQ(outside.r, 0xAB);
  EXPECT_EQ(outside.g, 0xAB);
  EXPECT_EQ(outside.b, 0xAB);
  for (size_t i = 320 * 240 * 4; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAB) << "overrun";
}

TEST_F(Render, StretchZoomAndRefresh) {
  QbspRect r{100, 100, 500, 500};
  view = QBSP_CreateVideoPreview(player, reinterpret_cast<void*>(static_cast<uintptr_t>(win)), &r, true);
  ASSERT_EQ(view, 0);
  std::vector<uint8_t> buf(320 * 240 * 4, 0xAB);
  ASSERT_TRUE(readBack(buf));
  EXPECT_TRUE(isRed(at(buf, 2, 2)));  // stretched over the whole window
  // Image rectangle in the right half of the view: the left half is background.
  QbspRect right{300, 100, 500, 500};
  ASSERT_TRUE(QBSP_SetImageRectEx(player, view, &right));
  // The zoom is measured against the image width: this one is the whole picture.
  QbspRect zoom{100, 100, 300, 500};
  ASSERT_TRUE(QBSP_ZoomViewEx(player, view, &zoom));
  ASSERT_TRUE(readUntil(buf, [&] { return isGrey(at(buf, 50, 100)); }));
  EXPECT_TRUE(isGrey(at(buf, 50, 100)));
  EXPECT_TRUE(isRed(at(buf, 250, 100)));
  EXPECT_TRUE(QBSP_RefreshWindowEx(player, view));
  EXPECT_TRUE(QBSP_RefreshWindow(player));
  // Screenshots hand out the last picture in full.
  static int shotWidth;
  shotWidth = 0;
  EXPECT_TRUE(QBSP_Screenshot(player, [](int, const uint8_t*, const uint8_t*, const uint8_t*, int,
                                         int, int w, int) { shotWidth = w; }));
  EXPECT_EQ(shotWidth, 320);
}

TEST_F(Render, RectListIsDrawnIntoThePictureAndIconsAreKeptNotShown) {
  QbspRect r{0, 0, 320, 240};
  void* hwnd = reinterpret_cast<void*>(static_cast<uintptr_t>(win));
  view = QBSP_CreateVideoPreview(player, hwnd, &r, true);
  ASSERT_EQ(view, 0);
  int w = 0, h = 0;
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 320; }));
  // Five icons per view, the sixth is refused; icons never reach the window.
  std::vector<uint8_t> icon(8 * 8 * 4, 0xFF);
  QbspRect where{0, 0, 8, 8};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(QBSP_AddIconData(player, view, icon.data(), 32, 8, 8, &where), i);
  EXPECT_EQ(QBSP_AddIconData(player, view, icon.data(), 32, 8, 8, &where), -1);
  EXPECT_TRUE(QBSP_RemIconData(player, view, 2));
  QbspOsdInfo osd{"camera 1", {1, 2, 3, 4}};
  EXPECT_TRUE(QBSP_SetOSD(player, view, &osd));
  EXPECT_TRUE(QBSP_SetVideoCrop(player, 10));

  // A green frame around (100, 100)-(200, 200), for pictures whose pts the
  // record precedes by at most 100: the feeder's pts count frames from 0.
  ASSERT_TRUE(QBSP_EnableTlvOverlay(player, true));
  std::vector<uint8_t> buf(320 * 240 * 4);
  auto green = [&](int x, int y) {
    Pixel p = at(buf, x, y);
    return p.g > 120 && p.r < 80 && p.b < 80;
  };
  bool drawn = false;
  for (int attempt = 0; attempt < 100 && !drawn; ++attempt) {
    QbspRectList list{};
    list.count = 1;
    list.color = 0x00FF00;
    list.rects[0] = QbspRect{100, 100, 200, 200};
    for (uint64_t ts = 0; ts < 1000; ts += 50) {
      list.timestamp = ts;
      QBSP_SetRectList(player, &list);
    }
    ASSERT_TRUE(readBack(buf));
    drawn = green(150, 101) && green(101, 150) && isRed(at(buf, 150, 150));
  }
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(isRed(at(buf, 150, 98)));
}

TEST_F(Render, ViewsAreLimitedAndReleasingGivesTheHostWindowBack) {
  QbspRect r{0, 0, 400, 400};
  void* hwnd = reinterpret_cast<void*>(static_cast<uintptr_t>(win));
  EXPECT_EQ(QBSP_CreateVideoPreview(player, nullptr, &r, true), -1);
  // preview false hands out an index that is free again once its task ran
  EXPECT_EQ(QBSP_CreateVideoPreview(player, hwnd, &r, false), 0);
  int w = -1, h = -1;
  ASSERT_TRUE(waitFor([&] { return QBSP_CreateVideoPreview(player, hwnd, &r, false) == 0; }));
  view = QBSP_CreateVideoPreview(player, hwnd, &r, true);
  ASSERT_GE(view, 0);
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 320; }));
  std::vector<uint8_t> buf(320 * 240 * 4);
  ASSERT_TRUE(readBack(buf));
  ASSERT_TRUE(QBSP_ReleaseVideoPreview(player, 3));
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 0; }));
  XWindowAttributes a;
  ASSERT_TRUE(waitFor([&] {
    XGetWindowAttributes(dpy, win, &a);
    return a.map_state == IsViewable;
  }));
}

}  // namespace

namespace {

TEST_F(Render, HostWindowDestroyedBeforeTheViewIsReleased) {
  Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(dpy, gone);
  XSync(dpy, False);
  QbspRect r{0, 0, 100, 100};
  view = QBSP_CreateVideoPreview(player, reinterpret_cast<void*>(static_cast<uintptr_t>(gone)), &r, true);
  ASSERT_GE(view, 0);
  int w = 0, h = 0;
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 320; }));
  XDestroyWindow(dpy, gone);
  XSync(dpy, False);
  // The engine's X requests on the dead window must not end the process.
  ASSERT_TRUE(QBSP_ReleaseVideoPreview(player, view));
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 0; }));
  QbspRect again{0, 0, 400, 400};
  EXPECT_GE(QBSP_CreateVideoPreview(player, reinterpret_cast<void*>(static_cast<uintptr_t>(win)), &again, true), 0);
}

}  // namespace

namespace {

std::atomic<int> g_rearmed{0};
std::vector<uint8_t> g_rearmBuf(320 * 240 * 4);
void rearmingState(int player, int type) {
  if (type != QBSP_STATE_BITMAP_READY) return;
  // The host answers from inside the callback; the engine must not hold a
  // lock that these calls take.
  int w = 0, h = 0;
  QBSP_GetBitmapSize(player, 0, &w, &h);
  if (g_rearmed++ == 0) QBSP_GetBitmap(player, 0, g_rearmBuf.data());
}

TEST_F(Render, StateCallbackMayCallTheEngine) {
  QbspRect r{0, 0, 400, 400};
  view = QBSP_CreateVideoPreview(player, reinterpret_cast<void*>(static_cast<uintptr_t>(win)), &r, true);
  ASSERT_EQ(view, 0);
  QBSP_SetCallBack(nullptr, &rearmingState);
  g_rearmed = 0;
  ASSERT_TRUE(QBSP_GetBitmap(player, view, g_rearmBuf.data()));
  EXPECT_TRUE(waitFor([] { return g_rearmed >= 2; }));
  QBSP_SetCallBack(nullptr, &onState);
}

}  // namespace

namespace {

// Holds the render thread inside a read-back notification until released.
std::mutex g_holdLock;
std::condition_variable g_holdCv;
bool g_holding = false;
bool g_released = false;
void holdingState(int, int type) {
  if (type != QBSP_STATE_BITMAP_READY) return;
  std::unique_lock<std::mutex> lk(g_holdLock);
  g_holding = true;
  g_holdCv.notify_all();
  g_holdCv.wait_for(lk, std::chrono::seconds(30), [] { return g_released; });
}

// A host that hides and shows its window again, at another size each time,
// more often than there are views, while the render thread is held busy:
// every show gets a view, and the last one draws once the thread goes on.
TEST_F(Render, HidingAndShowingFasterThanTheRenderThreadKeepsViewsToHandOut) {
  QbspRect r{0, 0, 400, 400};
  void* hwnd = reinterpret_cast<void*>(static_cast<uintptr_t>(win));
  view = QBSP_CreateVideoPreview(player, hwnd, &r, true);
  ASSERT_GE(view, 0);
  int w = 0, h = 0;
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 320; }));
  // A busy render thread: every release and set-up below waits in its queue.
  QBSP_SetCallBack(nullptr, &holdingState);
  std::vector<uint8_t> buf(320 * 240 * 4);
  ASSERT_TRUE(QBSP_GetBitmap(player, view, buf.data()));
  {
    std::unique_lock<std::mutex> lk(g_holdLock);
    ASSERT_TRUE(g_holdCv.wait_for(lk, std::chrono::seconds(30), [] { return g_holding; }));
  }
  bool allViews = true;
  for (int i = 0; i < 4 * QBSP_VIEW_MAX_NUMBER && allViews; ++i) {
    QBSP_ReleaseVideoPreview(player, view);
    QbspRect ri{0, 0, 400 - i, 400 - i};
    view = QBSP_CreateVideoPreview(player, hwnd, &ri, true);
    allViews = view >= 0;
  }
  // A read-back the last owner asks for before its set-up ran is kept.
  int before;
  {
    std::lock_guard<std::mutex> g(g_lock);
    before = g_bitmaps;
  }
  if (allViews) QBSP_SetCallBack(nullptr, &onState);
  if (allViews) QBSP_GetBitmap(player, view, buf.data());
  {
    std::lock_guard<std::mutex> lk(g_holdLock);
    g_released = true;
  }
  g_holdCv.notify_all();
  ASSERT_TRUE(allViews) << "ran out of views";
  {
    std::unique_lock<std::mutex> lk(g_lock);
    ASSERT_TRUE(g_cv.wait_for(lk, std::chrono::seconds(30), [before] { return g_bitmaps > before; }))
        << "the read-back asked for before the set-up was lost";
  }
  // The last view draws the stream.
  ASSERT_TRUE(readUntil(buf, [&] { return isRed(at(buf, 160, 120)); }));
}

}  // namespace

namespace {

// A host that shows at one size and, before the render thread got to it,
// hides and shows again at another: the first set-up is never carried out,
// so the engine never resizes the host's window to a size it already left.
TEST_F(Render, ASetUpWhoseOwnerClosedNeverResizesTheHostWindow) {
  XSelectInput(dpy, win, StructureNotifyMask);
  XSync(dpy, False);
  while (XPending(dpy)) {
    XEvent e;
    XNextEvent(dpy, &e);
  }
  QbspRect r{0, 0, 400, 400};
  void* hwnd = reinterpret_cast<void*>(static_cast<uintptr_t>(win));
  view = QBSP_CreateVideoPreview(player, hwnd, &r, true);
  ASSERT_GE(view, 0);
  int w = 0, h = 0;
  ASSERT_TRUE(waitFor([&] { return QBSP_GetBitmapSize(player, view, &w, &h) && w == 320; }));
  g_holding = false;
  g_released = false;
  QBSP_SetCallBack(nullptr, &holdingState);
  std::vector<uint8_t> buf(320 * 240 * 4);
  ASSERT_TRUE(QBSP_GetBitmap(player, view, buf.data()));
  {
    std::unique_lock<std::mutex> lk(g_holdLock);
    ASSERT_TRUE(g_holdCv.wait_for(lk, std::chrono::seconds(30), [] { return g_holding; }));
  }
  // Shown at 300 x 300, then hidden and shown at 200 x 200, all while the
  // render thread is busy.
  QBSP_ReleaseVideoPreview(player, view);
  QbspRect middle{0, 0, 300, 300};
  view = QBSP_CreateVideoPreview(player, hwnd, &middle, true);
  QBSP_SetViewPreview(player, view, &middle, true);
  QBSP_ReleaseVideoPreview(player, view);
  QbspRect last{0, 0, 200, 200};
  view = QBSP_CreateVideoPreview(player, hwnd, &last, true);
  QBSP_SetViewPreview(player, view, &last, true);
  QBSP_SetCallBack(nullptr, &onState);
  {
    std::lock_guard<std::mutex> lk(g_holdLock);
    g_released = true;
  }
  g_holdCv.notify_all();
  ASSERT_GE(view, 0);
  // The window goes to 200 x 200; every size it took on the way is recorded.
  std::vector<std::pair<int, int>> sizes;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end &&
         (sizes.empty() || sizes.back() != std::make_pair(200, 200))) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == ConfigureNotify) sizes.emplace_back(e.xconfigure.width, e.xconfigure.height);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), std::make_pair(200, 200));
  for (const auto& s : sizes) EXPECT_NE(s, std::make_pair(300, 300)) << "resized to a size the host left";
  ASSERT_TRUE(readUntil(buf, [&] { return isRed(at(buf, 100, 100)); }));
}

}  // namespace
