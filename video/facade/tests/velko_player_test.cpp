// The media-server player against the stand-in media server on loopback:
// connection states from the library's results, the default stream header,
// frame types, and the release after Close.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "facade_log.h"
#include "fakes.h"
#include "mediaserver/standin_media_server.h"
#include "stream_header.h"
#include "velko_player.h"

using namespace mvp;
using namespace mvp_test;
using mstest::Answer;
using mstest::StandinMediaServer;

namespace {

// Passed to every bounded wait in the fixture and the tests, so one value limits them all.
constexpr int kWait = 20000;

using Listener = FrameListener;

// Every line the facade logged so far (its daily files in the folder).
std::string LogText(const std::string& dir) {
  std::string all;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // Leaves out "." and ".." along with hidden files.
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name);
      std::stringstream ss;
      ss << in.rdbuf();
      all += ss.str();
    }
    closedir(d);
  }
  return all;
}

// The search resumes one character past each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class VelkoPlayerTest : public ::testing::Test {
 protected:
  // Runs once for all the tests of this class. The pause of 300 set here is what the last test
  // measures its release time against.
  static void SetUpTestSuite() {
    g_logEnable = 0;
    ASSERT_EQ(CVelkoPlayer::Init(), 0);
    CVelkoPlayer::s_releasePauseMs = 300;
  }

  FakeEngine engine;
  StandinMediaServer server;
  Listener rec;
  std::unique_ptr<CVelkoPlayer> player{new CVelkoPlayer()};

  void SetUp() override { SetPlaybackEngine(&engine); }
  // The order matters: the player's thread must have ended before the server, the listener and the
  // engine it may still use go away. Tests that closed the player themselves close it a second
  // time here.
  void TearDown() override {
    player->Close();
    ASSERT_TRUE(player->WaitStopped(kWait));
    server.stop();
    player.reset();
    SetPlaybackEngine(nullptr);
    g_logEnable = 0;
  }
  // The id 5 appears in the log lines that a test below searches for. The listener is added before
  // the player opens, so no early frame is missed.
  void Open(const std::vector<int>& addrs = {0}) {
    player->SetId(5);
    player->AddListener(&rec, &Listener::Proc);
    std::string a = "velko://" + server.descriptor("cam01", addrs);
    ASSERT_EQ(player->Open(a.c_str()), 0);
  }
  // The next connection state other than "connecting".
  int NextState() {
    // Polling takes each event out of the player's queue, with -1 meaning none is waiting. On a
    // timeout the last polled value is returned, which lets the caller's comparison fail.
    int s = -1;
    WaitFor([&] { return (s = player->PopConnectEvent()) != -1 && s != PLAYER_CONNECT_STATE_CONNECTING; }, kWait);
    return s;
  }
};

}  // namespace

TEST_F(VelkoPlayerTest, KeyFrameWithCodec2GivesDefaultH265Header) {
  // With its own streaming off, the server sends only the messages this test writes by hand, so
  // the frame count is exact.
  server.options().stream = false;
  ASSERT_TRUE(server.start());
  Open();
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s && s->waitForAccepted(kWait));
  const uint8_t key[2] = {0x26, 0x01}, other[2] = {0x02, 0x01};
  // The length is passed because the text contains zero bytes. The first byte, 2, is the codec;
  // the six after it are a start code and a parameter set.
  ASSERT_TRUE(s->sendRaw(vkms::PackStreamHeader(std::string("\x02\0\0\0\1\x40\x01", 7))));
  ASSERT_TRUE(s->sendRaw(vkms::PackFrame(vkms::kKeyFrame, 1, 0 | (25ull << 56), key, 2)));
  ASSERT_TRUE(s->sendRaw(vkms::PackFrame(vkms::kFrame, 2, 40 | (25ull << 56), other, 2)));
  // Another codec later changes nothing: the header is taken once.
  ASSERT_TRUE(s->sendRaw(vkms::PackStreamHeader(std::string("\x01\0\0\0\1\x67", 6))));
  ASSERT_TRUE(s->sendRaw(vkms::PackFrame(vkms::kKeyFrame, 3, 80 | (25ull << 56), key, 2)));
  // Three frames and one header make four; a second header would make five and fail the exact
  // check below.
  ASSERT_TRUE(WaitFor([&] { return rec.All().size() >= 4; }, kWait));
  auto frames = rec.All();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].type, FRAME_HEADER);
  StreamHeaderFields f;
  ReadStreamHeader(frames[0].bytes.data(), &f);
  EXPECT_EQ(f.video_codec, 2);
  EXPECT_EQ(f.width, 1280);
  EXPECT_EQ(f.height, 720);
  EXPECT_EQ(f.fps_num / f.fps_den, 25);
  EXPECT_EQ(frames[1].type, FRAME_KEY);
  // The six parameter set bytes come first, without the codec byte, then a start code and the two
  // payload bytes: 6 + 4 + 2 = 12.
  EXPECT_EQ(frames[1].bytes, (std::vector<uint8_t>{0, 0, 0, 1, 0x40, 0x01, 0, 0, 0, 1, 0x26, 0x01}));
  EXPECT_EQ(frames[2].type, FRAME_OTHER);
  EXPECT_EQ(frames[3].type, FRAME_KEY);
  EXPECT_EQ(frames[3].bytes.size(), 5u + 4 + 2);  // the newer parameter sets, no second header
}

TEST_F(VelkoPlayerTest, WhileConnectingUnknownEvent3OnceASecond) {
  char tmpl[] = "/tmp/velko-log-XXXXXX";
  // mkdtemp writes the final name into its argument, so tmpl has to be a writable array.
  ASSERT_TRUE(mkdtemp(tmpl));
  SetLogFolder(tmpl);
  g_logEnable = 1;
  // A server that never replies keeps the player in the connecting state while the log lines are
  // counted.
  server.options().answer[0] = Answer::Silent;
  ASSERT_TRUE(server.start());
  const auto start = std::chrono::steady_clock::now();
  Open();
  ASSERT_TRUE(WaitFor([&] { return Count(LogText(tmpl), "player:5, Unknown event:3") >= 2; }, kWait));
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(spent, 1000);  // once a second, not more often
  int s;
  while ((s = player->PopConnectEvent()) != -1) EXPECT_EQ(s, PLAYER_CONNECT_STATE_CONNECTING);
  EXPECT_EQ(player->GetConnectState(), PLAYER_CONNECT_STATE_CONNECTING);
  // The address's prefix never reaches the library; the descriptor does.
  EXPECT_EQ(Count(LogText(tmpl), "vk_media_player_connect failed"), 0u);
}

TEST_F(VelkoPlayerTest, BadDescriptorFailsAtOnceAndTheThreadEnds) {
  player->SetId(6);
  // Open still returns 0 for a descriptor that cannot be parsed; the failure arrives later as a
  // connection state.
  ASSERT_EQ(player->Open("velko://nonsense"), 0);
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);
  EXPECT_TRUE(WaitFor([&] { return !player->InThread(); }, kWait));
}

TEST_F(VelkoPlayerTest, BrokenConnectionReportsBroken) {
  server.options().stream = false;
  ASSERT_TRUE(server.start());
  Open();
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  s->close();
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_BROKEN);
}

TEST_F(VelkoPlayerTest, CloseReturnsAtOnceAndReleasesAfterThePause) {
  server.options().stream = false;
  ASSERT_TRUE(server.start());
  Open();
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  auto s = server.waitForSession(kWait);
  // The clock starts before Close, so both limits count from the same moment: Close itself returns
  // within 100 ms, while the player stops no sooner than the 300 ms pause.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(player->Close(), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 100);
  EXPECT_TRUE(s->waitForPeerClose(kWait));
  ASSERT_TRUE(player->WaitStopped(kWait));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 300);
}
