// The RTSP player against the gst-rtsp-server script on loopback: states of
// a connection's life, and the pictures a recording listener receives
// decode to the source clip's own (ffmpeg's framemd5).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "decode_md5.h"
#include "rtsp_player.h"
#include "rtspserver/rtsp_script.h"
#include "stream_header.h"

using namespace mvp;
using namespace mvp_test;
using rtsptest::RtspScript;

namespace {

// Upper limit in milliseconds for each wait; WaitFor is given a condition, so a quick run does not
// spend the full time.
constexpr int kWait = 30000;

// Uses the steady clock, so a change of the system time cannot upset the 300 ms limits.
int64_t MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
      .count();
}

class RtspLive : public ::testing::Test {
 protected:
  // Runs once per test suite, so the plain tests and the clip tests each initialise the layer and
  // release it again.
  static void SetUpTestSuite() { ASSERT_EQ(CRtspPlayer::Init(), 0); }
  static void TearDownTestSuite() { RTSP_UnInit(); }
  void SetUp() override { SetPlaybackEngine(&engine); }
  // Works whether or not the test closed the player, since the result of Close is ignored. The
  // player must have stopped before it is destroyed, and it goes before the engine is taken away.
  void TearDown() override {
    player->Close();
    ASSERT_TRUE(player->WaitStopped(kWait));
    player.reset();
    SetPlaybackEngine(nullptr);
  }
  // The next connection state pushed, -1 when none came in time.
  int NextState(int ms = kWait) {
    int s = -1;
    // The pop removes the state it returns, so repeated calls walk through the states in order.
    WaitFor([&] { return (s = player->PopConnectEvent()) != -1; }, ms);
    return s;
  }

  FakeEngine engine;
  // Declared before the player, so the listener would outlive it even without the reset in
  // TearDown.
  FrameListener rec;
  std::unique_ptr<CRtspPlayer> player{new CRtspPlayer()};
};

class RtspLiveClips : public RtspLive, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(RtspLiveClips, ConnectsAndDeliversTheSourcePictures) {
  const std::string name = GetParam();
  const int codec = name == "h265" ? 2 : 1;
  const std::vector<std::string> source = SourceMd5s(rtsptest::ClipDir() + "/" + name + ".framemd5");
  ASSERT_GE(source.size(), 50u);
  RtspScript script;
  ASSERT_TRUE(script.start());
  player->SetId(3);
  player->AddListener(&rec, &FrameListener::Proc);
  ASSERT_EQ(player->Open(script.url(name).c_str()), 0);
  EXPECT_EQ(player->Open(script.url(name).c_str()), -1);  // one connection per player
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  const size_t want = 50;
  // Counts pictures only; headers and sound do not bring the total nearer to 50.
  ASSERT_TRUE(WaitFor([&] { return rec.Of(FRAME_KEY).size() + rec.Of(FRAME_OTHER).size() >= want; }, kWait));
  const auto frames = rec.All();
  ASSERT_EQ(frames[0].type, FRAME_HEADER);
  StreamHeaderFields h;
  ReadStreamHeader(frames[0].bytes.data(), &h);
  EXPECT_EQ(h.video_codec, codec);
  EXPECT_EQ(h.width, 320);
  EXPECT_EQ(h.height, 240);
  EXPECT_EQ(h.has_audio, 1);
  EXPECT_EQ(h.audio_codec, 2);  // G.711 A-law
  // Integer division, so any form of the rate passes, such as 25/1 or 50/2.
  EXPECT_EQ(h.fps_num / h.fps_den, 25);
  for (auto& f : rec.Of(FRAME_AUDIO)) EXPECT_EQ(f.bytes.size(), 320u);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(player->Close(), 0);
  EXPECT_LT(MsSince(t0), 300);
  const auto got = DecodedMd5s(rec.All(), codec);
  // Up to five pictures fewer than were received may come out of the decoder, so at least 45 are
  // needed.
  ASSERT_GE(got.size(), want - 5);
  // Compared by position from the start, so picture 0 received must be the clip's first and none
  // may be missing between.
  for (size_t i = 0; i < got.size() && i < source.size(); ++i)
    ASSERT_EQ(got[i], source[i]) << "picture " << i;
  // Nothing was pushed after the close.
  EXPECT_EQ(player->PopConnectEvent(), -1);
}

INSTANTIATE_TEST_SUITE_P(Clips, RtspLiveClips, ::testing::Values("h264", "h265"));

TEST_F(RtspLive, StoppingTheServerBreaksTheConnection) {
  RtspScript script;
  ASSERT_TRUE(script.start());
  player->AddListener(&rec, &FrameListener::Proc);
  ASSERT_EQ(player->Open(script.url("h264").c_str()), 0);
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  // Waits for a key frame, so the server is stopped while pictures are really flowing.
  ASSERT_TRUE(WaitFor([&] { return rec.Of(FRAME_KEY).size() >= 1; }, kWait));
  script.stop();
  const int s = NextState();
  // Both give the caller code 4.
  EXPECT_TRUE(s == PLAYER_CONNECT_STATE_DISCONNECTED || s == PLAYER_CONNECT_STATE_BROKEN) << s;
}

TEST_F(RtspLive, UnreachablePortFails) {
  std::string url;
  const int fd = rtsptest::LoopbackSocket(false, &url);
  ASSERT_GE(fd, 0);
  // Open still succeeds here; the failure arrives later as a state.
  ASSERT_EQ(player->Open(url.c_str()), 0);
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);
  close(fd);
}

TEST_F(RtspLive, CloseWhileConnectingIsPromptAndSilent) {
  std::string url;
  const int fd = rtsptest::LoopbackSocket(true, &url);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(player->Open(url.c_str()), 0);
  // Blocks until the player's connection has arrived. Nothing ever answers it, so Close is certain
  // to come while the player is still connecting.
  const int peer = accept(fd, nullptr, nullptr);  // the request is on its way
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(player->Close(), 0);
  EXPECT_LT(MsSince(t0), 300);
  // The layer lets go of the socket once interrupted; still no state.
  char b[256];
  // Reads away the request until end of stream or an error, which means the other side has let go.
  // Only then does an empty state queue prove that the interrupted connect stayed silent.
  while (read(peer, b, sizeof b) > 0) {
  }
  EXPECT_EQ(player->PopConnectEvent(), -1);
  close(peer);
  close(fd);
}
