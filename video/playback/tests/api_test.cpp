// The exported face with the engine's own threads running, headless.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "QBSDKP/qbsdkp.h"
#include "md5util.h"
#include "testutil.h"

namespace {

std::mutex g_lock;
std::condition_variable g_cv;
std::vector<std::string> g_hashes;
std::vector<int> g_players;

void onPicture(int player, const uint8_t* y, const uint8_t* u, const uint8_t* v, int ys, int uvs,
               int w, int h) {
  const uint8_t* planes[3] = {y, u, v};
  const int strides[3] = {ys, uvs, uvs};
  std::string md5 = md5Yuv420(planes, strides, w, h);
  std::lock_guard<std::mutex> g(g_lock);
  g_hashes.push_back(md5);
  g_players.push_back(player);
  g_cv.notify_all();
}

int g_shotWidth = 0;
void onShot(int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int w, int) {
  g_shotWidth = w;
}

// Generous: a loaded machine only makes these tests slower.
constexpr auto kWait = std::chrono::seconds(30);

// A render thread that falls behind (a loaded machine) gives up the oldest
// waiting pictures, so a test waits for the last one it expects.
bool waitPicture(const std::string& md5) {
  std::unique_lock<std::mutex> lk(g_lock);
  return g_cv.wait_for(lk, kWait, [&md5] {
    return std::find(g_hashes.begin(), g_hashes.end(), md5) != g_hashes.end();
  });
}

// got holds pictures of want, in want's order, none twice.
bool inOrderSubset(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  size_t j = 0;
  for (const auto& h : got) {
    while (j < want.size() && want[j] != h) ++j;
    if (j == want.size()) return false;
    ++j;
  }
  return true;
}

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The log keeps the order its lines were written in: once a line logged now
// is in the file, so is everything logged before it. Returns the file
// position behind that line, or npos when it never came.
size_t logMark() {
  const std::string marker = "QBSDKP::Manager::UpdateMainWork1";
  const size_t before = occurrences(readAll("QBSDKP.log"), marker);
  QBSP_UpdateMainThread();
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  for (;;) {
    const std::string text = readAll("QBSDKP.log");
    if (occurrences(text, marker) > before) {
      size_t at = 0;
      for (size_t i = 0; i <= before; ++i) at = text.find(marker, at) + marker.size();
      return at;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Pictures the engine said it gave up for `player` (its render thread fell
// behind) between the log positions from and to: the last running count.
uint64_t picturesGivenUp(int player, size_t from, size_t to) {
  const std::string text = readAll("QBSDKP.log").substr(0, to);
  const std::string key = "playerIndex:" + std::to_string(player) + ", pictures skipped:";
  uint64_t n = 0;
  for (size_t at = text.find(key, from); at != std::string::npos; at = text.find(key, at + 1))
    n = std::stoull(text.substr(at + key.size()));
  return n;
}

// Every picture of want (all of them, in order) was shown but for those the
// engine owned up to giving up: a picture lost any other way fails.
void expectNoneLostUnsaid(int player, size_t mark, const std::vector<std::string>& want) {
  const size_t end = logMark();
  ASSERT_NE(end, std::string::npos);
  const uint64_t givenUp = picturesGivenUp(player, mark, end);
  std::lock_guard<std::mutex> g(g_lock);
  EXPECT_TRUE(inOrderSubset(g_hashes, want));
  EXPECT_EQ(g_hashes.back(), want.back());
  EXPECT_EQ(g_hashes.size() + givenUp, want.size())
      << givenUp << " pictures given up by the engine, " << g_hashes.size() << " shown";
  for (int who : g_players) EXPECT_EQ(who, player);
}

// The log file is written by the engine's own thread; poll it until the text
// is there or the bound has passed.
bool waitForLogText(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (readAll("QBSDKP.log").find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Api : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QBSP_ConfigLog(0, ".");
    ASSERT_TRUE(QBSP_InitSDK());
    QBSP_SetCallBack(&onPicture, nullptr);
  }
  static void TearDownTestSuite() { QBSP_ReleaseSDK(); }
  void SetUp() override {
    std::lock_guard<std::mutex> g(g_lock);
    g_hashes.clear();
    g_players.clear();
  }
  void TearDown() override {
    for (int p : players) QBSP_ReleasePlayer(p);
    // No test leaves a slot in use for the ones after it.
    for (int p = 0; p < 256; ++p) EXPECT_FALSE(QBSP_ReleasePlayer(p)) << "slot " << p << " left in use";
  }
  int create() {
    int p = QBSP_CreatePlayer();
    if (p >= 0) players.push_back(p);
    return p;
  }
  std::vector<int> players;
};

TEST_F(Api, PlayersAreHandedOutLowestFirstUpTo256) {
  int a = create(), b = create(), c = create();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  EXPECT_TRUE(QBSP_ReleasePlayer(b));
  EXPECT_FALSE(QBSP_ReleasePlayer(b));
  EXPECT_EQ(create(), b);
  while (create() >= 0) {
  }
  EXPECT_EQ(players.size(), 256u + 1u);  // 256 slots, b listed twice
  EXPECT_EQ(QBSP_CreatePlayer(), -1);
}

TEST_F(Api, IndexesOutOfRangeAreRefusedAndLogged) {
  EXPECT_FALSE(QBSP_ReleasePlayer(256));
  EXPECT_FALSE(QBSP_ReleasePlayer(-1));
  EXPECT_FALSE(QBSP_OpenStream(300, nullptr, 0));
  EXPECT_EQ(QBSP_CreateVideoPreview(-5, reinterpret_cast<void*>(1), nullptr, true), -1);
  int w = 7;
  EXPECT_FALSE(QBSP_GetBitmapSize(0, 5, &w, &w));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(QBSDKP_GetIOSView(0, 9), 0);
  EXPECT_TRUE(waitForLogText(
      "( nPlayer >= 0 && nPlayer < Manager::PLAYER_MAX_NUMBER ) && \"index out range\""));
  EXPECT_TRUE(waitForLogText(
      "( nViewer >= 0 && nViewer < Manager::VIEW_MAX_NUMBER ) && \"index out range\""));
  EXPECT_TRUE(waitForLogText(
      "( nView >= 0 && nView < Manager::VIEW_MAX_NUMBER ) && \"index out range\""));
}

TEST_F(Api, CallsWithoutEffectAnswerAsDocumented) {
  int p = create();
  EXPECT_TRUE(QBSP_SetDefaultFrameControlMode(33));
  EXPECT_TRUE(QBSP_SetFrameControlMode(p, 33));
  QBSP_UpdateMainThread();
  EXPECT_TRUE(waitForLogText("QBSDKP::Manager::UpdateMainWork1"));
  EXPECT_EQ(QBSDKP_GenSoundWave("abc", 3), 0);
  EXPECT_EQ(QBSDKP_StopSoundWave(), 0);
  EXPECT_EQ(QBSDKP_GetIOSView(p, 0), 0);
  EXPECT_FALSE(QBSP_WriteToStreamOneFrame(p, 1, "x", 1, 0, 0));  // no stream yet
  EXPECT_FALSE(QBSP_Screenshot(p, nullptr));
  EXPECT_FALSE(QBSP_SetPlaySpeed(p, 3.0f));
  EXPECT_TRUE(QBSP_SetPlaySpeed(p, 0.75f));
}

struct Clip {
  const char* file;
  uint16_t codec, w, h;
};
class DecodeThroughTheEngine : public Api, public ::testing::WithParamInterface<Clip> {};

TEST_P(DecodeThroughTheEngine, PicturesMatchFfmpegAndArePacedInOrder) {
  const Clip c = GetParam();
  int p = create();
  auto h = testutil::header(c.codec, c.w, c.h, 50, 1);
  ASSERT_TRUE(QBSP_OpenStream(p, h.data(), 96));
  const size_t mark = logMark();
  ASSERT_NE(mark, std::string::npos);
  auto aus = annexb::accessUnits(annexb::readFile(testutil::fixture(c.file)), c.codec == 2);
  auto expected = annexb::framemd5(testutil::fixture(std::string(c.file) + ".framemd5"));
  for (size_t i = 0; i < aus.size(); ++i)
    ASSERT_TRUE(QBSP_WriteToStreamOneFrame(p, testutil::isKey(aus[i], c.codec == 2) ? 1 : 2,
                                           aus[i].data(), static_cast<int>(aus[i].size()), i, i));
  // The last picture comes after every one the engine could give up.
  ASSERT_TRUE(waitPicture(expected.back()));
  expectNoneLostUnsaid(p, mark, expected);
  g_shotWidth = 0;
  EXPECT_TRUE(QBSP_Screenshot(p, &onShot));
  EXPECT_EQ(g_shotWidth, c.w);
  EXPECT_TRUE(QBSP_CloseStream(p));
  EXPECT_FALSE(QBSP_Screenshot(p, &onShot));
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodeThroughTheEngine,
                         ::testing::Values(Clip{"h264_320x240.h264", 1, 320, 240},
                                           Clip{"h265_320x240.h265", 2, 320, 240}),
                         [](const auto& i) { return std::string(i.param.codec == 1 ? "h264" : "h265"); });

TEST_F(Api, MalformedFramesDoNotStopTheStream) {
  int p = create();
  auto h = testutil::header(1, 320, 240, 50, 1);
  ASSERT_TRUE(QBSP_OpenStream(p, h.data(), 96));
  const size_t mark = logMark();
  ASSERT_NE(mark, std::string::npos);
  auto aus = annexb::accessUnits(annexb::readFile(testutil::fixture("h264_320x240.h264")), false);
  ASSERT_GE(aus.size(), 5u);
  std::vector<uint8_t> junk(1000, 0x5a);
  junk[0] = 0; junk[1] = 0; junk[2] = 0; junk[3] = 1; junk[4] = 0x65;
  ASSERT_TRUE(QBSP_WriteToStreamOneFrame(p, 1, junk.data(), static_cast<int>(junk.size()), 0, 0));
  ASSERT_TRUE(QBSP_WriteToStreamOneFrame(p, 2, junk.data(), 3, 0, 0));
  ASSERT_TRUE(QBSP_WriteToStreamOneFrame(p, 2, nullptr, 0, 0, 0));
  for (size_t i = 0; i < 5; ++i)
    ASSERT_TRUE(QBSP_WriteToStreamOneFrame(p, i == 0 ? 1 : 2, aus[i].data(),
                                           static_cast<int>(aus[i].size()), i, i));
  auto expected = annexb::framemd5(testutil::fixture("h264_320x240.h264.framemd5"));
  ASSERT_GE(expected.size(), 5u);
  expected.resize(5);
  // The junk decodes to nothing; the five good frames all come, but for
  // pictures the engine gave up.
  ASSERT_TRUE(waitPicture(expected[4]));
  expectNoneLostUnsaid(p, mark, expected);
}

TEST(ApiLifecycle, ReleaseThenInitAgain) {
  ASSERT_TRUE(QBSP_InitSDK());
  EXPECT_TRUE(QBSP_InitSDK());  // a second start starts nothing new
  int p = QBSP_CreatePlayer();
  ASSERT_GE(p, 0);
  EXPECT_TRUE(QBSP_ReleaseSDK());
  EXPECT_FALSE(QBSP_ReleasePlayer(p));  // released with the engine
  ASSERT_TRUE(QBSP_InitSDK());
  EXPECT_EQ(QBSP_CreatePlayer(), 0);
  EXPECT_TRUE(QBSP_ReleasePlayer(0));
  EXPECT_TRUE(QBSP_ReleaseSDK());
}

}  // namespace
