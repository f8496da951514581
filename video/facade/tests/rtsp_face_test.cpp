// End to end on an X display: the gst-rtsp-server script streams H.264 and
// H.265 clips to "rtsp://" addresses through the facade's shared library
// into a window; the window shows the picture, a disconnect is prompt and
// silent, a stopped server and an unreachable port reach the caller.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include "rtspserver/rtsp_script.h"
// Last: it includes Xlib, which defines short macro names.
#include "face_support.h"

namespace {

using namespace face;

class RtspFace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitFacade(); }
  static void TearDownTestSuite() { miravant_player_release(); }
};

}  // namespace

TEST_F(RtspFace, BothCodecsShowAPictureAndDisconnectQuietly) {
  rtsptest::RtspScript script;
  ASSERT_TRUE(script.start());
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_TRUE(dpy);
  const int width = 320, height = 240;
  for (const char* name : {"h264", "h265"}) {
    SCOPED_TRACE(name);
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, width, height, 0, 0, 0);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    const int id = miravant_player_connect(script.url(name).c_str(), 0, 0);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 1); }));
    ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 7); }));
    EXPECT_EQ(miravant_player_show(id, reinterpret_cast<void*>(win), 0, 0, width, height), 0);
    EXPECT_TRUE(WaitUntil([&] { return Colours(dpy, win, width, height) > 8; }));

    const size_t before = ConnectCallsOf(id);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(miravant_player_disconnect(id), 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 300);
    // A later player's first code shows the event pass has run since.
    const int next = miravant_player_connect(script.url(name).c_str(), 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Has(next, 0, 1); }));
    EXPECT_EQ(ConnectCallsOf(id), before);
    miravant_player_disconnect(next);
    XDestroyWindow(dpy, win);
  }
  XCloseDisplay(dpy);
}

TEST_F(RtspFace, StoppedServerGivesCode4) {
  rtsptest::RtspScript script;
  ASSERT_TRUE(script.start());
  const int id = miravant_player_connect(script.url("h264").c_str(), 0, 0);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 1); }));
  script.stop();
  EXPECT_TRUE(WaitUntil([&] { return Has(id, 0, 4); }));
  miravant_player_disconnect(id);
}

TEST_F(RtspFace, UnreachablePortGivesAnIdThenCode2) {
  std::string url;
  const int fd = rtsptest::LoopbackSocket(false, &url);
  ASSERT_GE(fd, 0);
  const int id = miravant_player_connect(url.c_str(), 0, 0);
  ASSERT_GT(id, 0);
  EXPECT_TRUE(WaitUntil([&] { return Has(id, 0, 2); }));
  miravant_player_disconnect(id);
  close(fd);
}
