// End to end on an X display: the stand-in media server streams an ffmpeg
// clip (not 1280x720) to a "velko://" address through the facade's shared
// library into a window, and the window shows the picture.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "mediaserver/standin_media_server.h"
// Last: it includes Xlib, which defines short macro names.
#include "face_support.h"

using mstest::Answer;
using mstest::StandinMediaServer;

using namespace face;

TEST(VelkoFace, LiveStreamShowsAPictureAndConnectingStaysQuiet) {
  std::ifstream in(getenv("MVP_CLIP"), std::ios::binary);
  const std::vector<uint8_t> clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(clip.empty());
  mstest::StreamSource src = mstest::SourceFromAnnexB(clip, false, 25);
  src.loops = 0;
  StandinMediaServer server;
  server.setSource(src);
  ASSERT_TRUE(server.start());
  StandinMediaServer silent;
  silent.options().answer[0] = Answer::Silent;
  ASSERT_TRUE(silent.start());

  InitFacade();

  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_TRUE(dpy);
  const int width = 320, height = 240;
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, width, height, 0, 0, 0);
  XMapWindow(dpy, win);
  XSync(dpy, False);

  const auto start = std::chrono::steady_clock::now();
  const std::string quiet = "velko://" + silent.descriptor("cam02");
  const int waiting = miravant_player_connect(quiet.c_str(), 0, 0);
  ASSERT_GT(waiting, 0);
  const std::string address = "velko://" + server.descriptor("cam01");
  const int id = miravant_player_connect(address.c_str(), 0, 0);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 1); }));
  ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 7); }));
  // As a video cell does: shown once video arrives.
  EXPECT_EQ(miravant_player_show(id, reinterpret_cast<void*>(win), 0, 0, width, height), 0);
  EXPECT_TRUE(WaitUntil([&] { return Colours(dpy, win, width, height) > 8; }));

  // The silent server's player is still connecting: the library answers 3,
  // which the callback never sees, until its 10 s reply limit fails it.
  if (std::chrono::steady_clock::now() - start < std::chrono::seconds(9)) {
    EXPECT_EQ(CallsOf(waiting), 0u);
  }
  ASSERT_TRUE(WaitUntil([&] { return Has(waiting, 0, 2); }));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(), 9000);
  {
    std::lock_guard<std::mutex> g(Lock());
    for (auto& c : Calls())
      if (c.player == waiting) EXPECT_EQ(c.code, 2);
  }

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(miravant_player_disconnect(id), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 200);
  miravant_player_disconnect(waiting);
  miravant_player_release();
  XDestroyWindow(dpy, win);
  XCloseDisplay(dpy);
  server.stop();
  silent.stop();
}
