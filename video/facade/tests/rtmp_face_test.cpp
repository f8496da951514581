// End to end on an X display: nginx's RTMP module, fed by ffmpeg, streams
// each clip variant to an "rtmp://" address through the facade's shared
// library into a window; the window shows the picture (also when the audio
// is AAC, which the engine cannot play), a disconnect is prompt and gives
// code 4, and so does nginx going away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "rtmpserver/nginx_peer.h"
// Last: it includes Xlib, which defines short macro names.
#include "face_support.h"

namespace {

using namespace face;

class RtmpFace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitFacade(); }
  static void TearDownTestSuite() { miravant_player_release(); }
  void SetUp() override {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    dir = std::string(cwd) + "/rtmp-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    nginx.reset(new rtmptest::NginxPeer(getenv("VK_NGINX"), dir));
    ASSERT_TRUE(nginx->start());
  }
  void TearDown() override {
    for (pid_t& p : feeders) rtmptest::stopProcess(p);
    if (nginx) nginx->stop();
  }
  // Publishes a clip to the stream in real time, looping.
  void Feed(const std::string& clip, const std::string& stream) {
    pid_t p = rtmptest::spawnProcess(
        {getenv("VK_FFMPEG"), "-hide_banner", "-nostdin", "-loglevel", "error", "-stream_loop", "-1",
         "-re", "-i", std::string(getenv("MVP_RTMP_CLIPS")) + "/" + clip + ".flv", "-c", "copy",
         "-f", "flv", nginx->url(stream)},
        dir + "/" + stream + ".log");
    ASSERT_GT(p, 0);
    feeders.push_back(p);
  }

  std::string dir;
  std::unique_ptr<rtmptest::NginxPeer> nginx;
  std::vector<pid_t> feeders;
};

}  // namespace

TEST_F(RtmpFace, EveryVariantShowsAPictureAndDisconnectGivesCode4) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_TRUE(dpy);
  const int width = 320, height = 240;
  for (const char* clip : {"avc_alaw", "avc_only", "avc_aac", "avc_slices_alaw"}) {
    SCOPED_TRACE(clip);
    Feed(clip, clip);
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, width, height, 0, 0, 0);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    const int id = miravant_player_connect(nginx->url(clip).c_str(), 0, 0);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 1); }));
    ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 7); }));
    EXPECT_EQ(miravant_player_show(id, reinterpret_cast<void*>(win), 0, 0, width, height), 0);
    EXPECT_TRUE(WaitUntil([&] { return Colours(dpy, win, width, height) > 8; }));
    EXPECT_LT(TimedMs([&] { EXPECT_EQ(miravant_player_disconnect(id), 0); }), 300);
    EXPECT_TRUE(WaitUntil([&] { return Has(id, 0, 4); }));
    XDestroyWindow(dpy, win);
  }
  XCloseDisplay(dpy);
}

TEST_F(RtmpFace, StoppedServerGivesCode4) {
  Feed("avc_alaw", "cam");
  const int id = miravant_player_connect(nginx->url("cam").c_str(), 0, 0);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitUntil([&] { return Has(id, 0, 1); }));
  nginx->stop();
  EXPECT_TRUE(WaitUntil([&] { return Has(id, 0, 4); }));
  miravant_player_disconnect(id);
}
