/*
 * Drives a Player through opening a stream, taking in frames and pacing them out, with time moved
 * by hand. A test opens a stream with a 96-byte header, writes frames, adds to clock.now and calls
 * settle(), after which the picture callback has recorded what was shown. Tests that need frames
 * decoded but not yet delivered call WorkPass() and RunRenderTasksHere() themselves. Headers
 * default to 25 frames a second, so one frame time is 40 ms in most of the sums below.
 */
#include <atomic>

#include "core_fixture.h"
#include "player.h"
#include "testutil.h"

using QBSDKP::Player;

namespace {

// Guards g_pictures; the callback and the tests both take it.
std::mutex g_picLock;
std::vector<std::pair<int, int>> g_pictures;  // player, width

void onPicture(int player, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int w, int) {
  std::lock_guard<std::mutex> g(g_picLock);
  g_pictures.emplace_back(player, w);
}
size_t pictures() {
  std::lock_guard<std::mutex> g(g_picLock);
  return g_pictures.size();
}

class PlayerTest : public EngineTest {
 protected:
  // The base class goes first because m is used below. g_pictures is global and outlives a test,
  // so it is emptied before the callback is installed.
  void SetUp() override {
    EngineTest::SetUp();
    {
      std::lock_guard<std::mutex> g(g_picLock);
      g_pictures.clear();
    }
    m->SetCallBack(&onPicture, nullptr);
    aus = annexb::accessUnits(annexb::readFile(testutil::fixture("h264_320x240.h264")), false);
    // The tests index aus up to 11 without a bounds check. A fatal failure here keeps the test
    // body from running.
    ASSERT_EQ(aus.size(), 12u);
  }
  // A new player with its stream open and the first n frames written.
  Player& playerWithFrames(size_t n) {
    Player& p = newPlayer();
    auto h = testutil::header();
    // EXPECT rather than ASSERT, which can only be used in a function returning void.
    EXPECT_TRUE(p.Open(h.data(), 96));
    for (size_t i = 0; i < n; ++i) write(p, i);
    return p;
  }
  // Writes access unit i as type 1 for a key frame or 2 for other video; type 0 is audio. Both
  // stamps are i * 40, the 25 fps spacing.
  bool write(Player& p, size_t i) {
    const auto& au = aus[i];
    return p.Write(testutil::isKey(au, false) ? 1 : 2, au.data(), static_cast<int>(au.size()),
                   i * 40, i * 40);
  }
  std::vector<std::vector<uint8_t>> aus;
};

// ---- opening ---------------------------------------------------------------

struct RateCase {
  const char* name;
  uint16_t num, den;
  bool accepted;
  int frameTime, controlFrames;
};

// The parameter comes in through WithParamInterface because PlayerTest already is a test fixture;
// TestWithParam would bring in a second Test base.
class FrameRate : public PlayerTest, public ::testing::WithParamInterface<RateCase> {};

// The frame time is 1000 * den / num cut to whole milliseconds: 1001000 / 30000 gives 33. The
// backlog is about four seconds of frames: 100 at 40 ms, and 120 for ntsc, which is four times the
// whole 30 frames that 33 ms allows in a second.
TEST_P(FrameRate, GivesFrameTimeAndBacklog) {
  const RateCase c = GetParam();
  Player& p = newPlayer();
  auto h = testutil::header(1, 320, 240, c.num, c.den);
  EXPECT_EQ(p.Open(h.data(), 96), c.accepted);
  if (!c.accepted) {
    EXPECT_FALSE(p.StreamOpen());
    EXPECT_EQ(log.count("frame rate error"), 1);
    return;
  }
  EXPECT_EQ(p.SingleFrameTime(), c.frameTime);
  EXPECT_EQ(p.ControlFrames(), c.controlFrames);
  EXPECT_EQ(p.CacheFrames(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameRate,
    ::testing::Values(RateCase{"pal", 25, 1, true, 40, 100},
                      RateCase{"ntsc", 30000, 1001, true, 33, 120},
                      RateCase{"numerator_zero", 0, 1, false, 0, 0},
                      RateCase{"denominator_zero", 25, 0, false, 0, 0},
                      // faster than one frame a millisecond: paced at 1 ms
                      RateCase{"frame_time_zero", 65535, 1, true, 1, 4000},
                      // slower than one frame a second: still keeps four frames
                      RateCase{"half_fps", 1, 2, true, 2000, 4}),
    [](const auto& i) { return std::string(i.param.name); });

struct HeaderCase {
  const char* name;
  // Left empty, this stands for a null header pointer.
  std::vector<uint8_t> bytes;
  int length;
  const char* log;
};

class HeaderRefusal : public PlayerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderRefusal, LogsAndReturnsFalse) {
  const HeaderCase& c = GetParam();
  Player& p = newPlayer();
  EXPECT_FALSE(p.Open(c.bytes.empty() ? nullptr : c.bytes.data(), c.length));
  EXPECT_EQ(log.count(c.log), 1);
  EXPECT_FALSE(p.StreamOpen());
  // With no stream open Write returns false, unlike a frame dropped from an open stream, which
  // still returns true.
  EXPECT_FALSE(p.Write(1, "x", 1, 0, 0));
}

// Overwrites bytes 32 to 34 of a good header; m needs at least three characters.
std::vector<uint8_t> withMagic(const char* m) {
  auto h = testutil::header();
  h[32] = m[0]; h[33] = m[1]; h[34] = m[2];
  return h;
}

// The short case passes a complete, valid header with length 95, so the length alone gets it
// refused. In the audio cases the sixth header argument is 1, which makes the codec that follows
// count.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderRefusal,
    ::testing::Values(HeaderCase{"short", testutil::header(), 95, "frame header error"},
                      HeaderCase{"null", {}, 96, "frame header error"},
                      HeaderCase{"bad_magic", withMagic("QFX"), 96, "frame header error"},
                      HeaderCase{"video_codec_0", testutil::header(0), 96, "video codec id parse error"},
                      HeaderCase{"audio_codec_0", testutil::header(1, 320, 240, 25, 1, 1, 0), 96,
                                 "audio codec id parse error"},
                      HeaderCase{"audio_codec_amr", testutil::header(1, 320, 240, 25, 1, 1, 1), 96,
                                 "audio codec id parse error"}),
    [](const auto& i) { return std::string(i.param.name); });

// The sixth header argument is 0 here, so codec 77 is not looked at and no audio decoder is made.
TEST_F(PlayerTest, NoAudioHeaderIgnoresTheAudioCodec) {
  Player& p = newPlayer();
  auto h = testutil::header(1, 320, 240, 25, 1, 0, 77);
  EXPECT_TRUE(p.Open(h.data(), 96));
  EXPECT_FALSE(p.HasAudioDecoder());
  EXPECT_TRUE(p.HasVideoDecoder());
}

// ---- intake ------------------------------------------------------------------

TEST_F(PlayerTest, FramesBeforeTheFirstKeyFrameAreDropped) {
  Player& p = newPlayer();
  auto h = testutil::header(1, 320, 240, 25, 1, 1, 3);
  ASSERT_TRUE(p.Open(h.data(), 96));
  EXPECT_TRUE(p.Write(0, "abcd", 4, 0, 0));
  EXPECT_TRUE(p.Write(2, "abcd", 4, 0, 0));
  // Audio waits for the first video key frame just as video does; both writes above were dropped,
  // yet reported as accepted.
  EXPECT_EQ(log.count("Wait Key"), 2);
  EXPECT_EQ(p.VideoQueued() + p.AudioQueued(), 0u);
  EXPECT_TRUE(p.Write(1, "abcd", 4, 0, 0));
  EXPECT_TRUE(p.Write(0, "abcd", 4, 0, 0));
  EXPECT_EQ(p.VideoQueued(), 1u);
  EXPECT_EQ(p.AudioQueued(), 1u);
}

TEST_F(PlayerTest, EmptyNegativeAndNullFramesAreDroppedButAccepted) {
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  // A key frame first, so that the three drops below are put down to the frames being empty and
  // not to the wait for a key.
  ASSERT_TRUE(p.Write(1, "k", 1, 0, 0));
  EXPECT_TRUE(p.Write(2, nullptr, 10, 0, 0));
  EXPECT_TRUE(p.Write(2, "x", 0, 0, 0));
  EXPECT_TRUE(p.Write(2, "x", -5, 0, 0));
  EXPECT_EQ(log.count("frame empty"), 3);
  EXPECT_EQ(p.VideoQueued(), 1u);
}

TEST_F(PlayerTest, FullVideoQueueClearsBothAndWaitsForAKeyFrame) {
  Player& p = newPlayer();
  auto h = testutil::header(1, 320, 240, 25, 1, 1, 2);
  ASSERT_TRUE(p.Open(h.data(), 96));
  ASSERT_TRUE(p.Write(1, "k", 1, 0, 0));
  // The key frame and these 199 make 200, which still fit.
  for (int i = 0; i < 199; ++i) ASSERT_TRUE(p.Write(2, "v", 1, 0, 0));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p.Write(0, "a", 1, 0, 0));
  EXPECT_EQ(p.VideoQueued(), 200u);
  EXPECT_TRUE(p.Write(2, "v", 1, 0, 0));  // the 201st
  EXPECT_EQ(log.countPrefix("VideoFrame Clear - player:"), 1);
  // The frame that overflowed the queue is itself kept although it is no key frame. The next one
  // that is no key is dropped, so the count stays at 1.
  EXPECT_EQ(p.VideoQueued(), 1u);
  EXPECT_EQ(p.AudioQueued(), 0u);
  EXPECT_TRUE(p.WaitKey());
  EXPECT_TRUE(p.Write(2, "v", 1, 0, 0));
  EXPECT_EQ(p.VideoQueued(), 1u);
  EXPECT_EQ(log.count("Wait Key"), 1);
}

TEST_F(PlayerTest, FullAudioQueueIsClearedAndTheNewBlockKept) {
  Player& p = newPlayer();
  auto h = testutil::header(1, 320, 240, 25, 1, 1, 2);
  ASSERT_TRUE(p.Open(h.data(), 96));
  // Without this key frame the audio blocks would be dropped before reaching the queue.
  ASSERT_TRUE(p.Write(1, "k", 1, 0, 0));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(p.Write(0, "a", 1, 0, 0));
  EXPECT_TRUE(p.Write(0, "a", 1, 0, 0));
  EXPECT_EQ(p.AudioQueued(), 1u);
  EXPECT_EQ(log.countPrefix("_AudioFrames Clear - player:"), 1);
}

// ---- pacing --------------------------------------------------------------------

TEST_F(PlayerTest, PresentationStartsWithTheSecondFrame) {
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  write(p, 0);
  EXPECT_FALSE(p.Ready());
  // However much time passes, a single queued frame is not shown, since the player is not ready
  // until a second one arrives.
  clock.now += 1000;
  settle();
  EXPECT_EQ(pictures(), 0u);
  write(p, 1);
  EXPECT_TRUE(p.Ready());
}

// Picture k is due 40 * k ms after the writes. Each step stops at 39 ms to catch an early picture,
// then adds the last millisecond to catch a late one.
TEST_F(PlayerTest, FramesWrittenAtOnceComeOutOneFrameTimeApart) {
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  for (size_t i = 0; i < 10; ++i) write(p, i);
  settle();
  EXPECT_EQ(pictures(), 0u);
  for (size_t k = 1; k <= 9; ++k) {
    clock.now += 39;
    settle();
    EXPECT_EQ(pictures(), k - 1) << "early at step " << k;
    clock.now += 1;
    settle();
    EXPECT_EQ(pictures(), k) << "late at step " << k;
  }
}

TEST_F(PlayerTest, AFrameIntoAnEmptyQueueIsDueOneFrameTimeLater) {
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  write(p, 0);
  write(p, 1);
  clock.now += 80;
  settle();
  ASSERT_EQ(pictures(), 2u);
  clock.now += 500;  // the queue ran dry
  write(p, 2);
  // The third frame is written at 580 ms and due at 620. Paced on from the second picture at 80
  // ms, it would have been overdue at 120 and shown at once.
  clock.now += 39;
  settle();
  EXPECT_EQ(pictures(), 2u);
  clock.now += 1;
  settle();
  EXPECT_EQ(pictures(), 3u);
}

struct SpeedCase {
  const char* name;
  float speed;
  bool accepted;
  size_t shownAfter100ms;
};

class Speed : public PlayerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speed, ScalesThePaceOrIsRefused) {
  const SpeedCase c = GetParam();
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  EXPECT_EQ(p.SetSpeed(c.speed), c.accepted);
  for (size_t i = 0; i < 10; ++i) write(p, i);
  clock.now += 100;
  settle();
  EXPECT_EQ(pictures(), c.shownAfter100ms);
}

// At 100 ms, 40 ms a frame shows 2 pictures, 20 ms shows 5 and 160 ms shows none. At 8x the frame
// time is 5 ms, enough for 20, but only 10 were written. A refused speed leaves the pace at
// normal, hence 2 again.
INSTANTIATE_TEST_SUITE_P(Speeds, Speed,
                         ::testing::Values(SpeedCase{"normal", 1.0f, true, 2},
                                           SpeedCase{"double", 2.0f, true, 5},
                                           SpeedCase{"quarter", 0.25f, true, 0},
                                           SpeedCase{"eight", 8.0f, true, 10},
                                           SpeedCase{"three_refused", 3.0f, false, 2},
                                           SpeedCase{"one_and_half_refused", 1.5f, false, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

// The limit at 25 fps is 100 frames and 101 are queued. One work pass empties the queue and takes
// back readiness, so two new frames are needed before play goes on, as after opening.
TEST_F(PlayerTest, BacklogBeyondFourSecondsIsDroppedAndPlayRestarts) {
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  ASSERT_TRUE(p.Write(1, aus[0].data(), static_cast<int>(aus[0].size()), 0, 0));
  for (int i = 0; i < 100; ++i) p.Write(2, "v", 1, 0, 0);
  EXPECT_EQ(p.VideoQueued(), 101u);
  EXPECT_TRUE(p.Ready());
  m->WorkPass();
  EXPECT_EQ(p.VideoQueued(), 0u);
  EXPECT_FALSE(p.Ready());
  write(p, 0);
  EXPECT_FALSE(p.Ready());
  write(p, 1);
  EXPECT_TRUE(p.Ready());
}

TEST_F(PlayerTest, FrameRateChangeOnReopenChangesThePace) {
  Player& p = playerWithFrames(5);
  clock.now += 200;
  settle();
  EXPECT_EQ(pictures(), 5u);
  ASSERT_TRUE(p.CloseStream());
  auto h10 = testutil::header(1, 320, 240, 10, 1);
  ASSERT_TRUE(p.Open(h10.data(), 96));
  EXPECT_EQ(p.SingleFrameTime(), 100);
  for (size_t i = 0; i < 5; ++i) write(p, i);  // starts again with the key frame
  // 250 ms at 100 ms a frame shows 2 of the new frames, on top of the 5 from before.
  clock.now += 250;
  settle();
  EXPECT_EQ(pictures(), 7u);
}

TEST_F(PlayerTest, CloseStreamDropsQueuedFramesAndTheLastPicture) {
  Player& p = playerWithFrames(5);
  // Two of the five frames are shown by now, which leaves three queued for the close to drop.
  clock.now += 80;
  settle();
  EXPECT_TRUE(p.GetVideo().HasLastPicture());
  EXPECT_TRUE(p.CloseStream());
  EXPECT_EQ(p.VideoQueued(), 0u);
  EXPECT_FALSE(p.GetVideo().HasLastPicture());
  EXPECT_TRUE(p.WaitKey());
  EXPECT_FALSE(p.Write(1, "k", 1, 0, 0));
}

// The render thread may still hold a picture of the stream when it closes:
// that picture reaches neither the callback nor the screenshot.
TEST_F(PlayerTest, APictureOnItsWayWhenTheStreamClosesIsDropped) {
  Player& p = playerWithFrames(5);
  clock.now += 80;
  for (int i = 0; i < 50; ++i) m->WorkPass();  // due and handed to the render thread
  ASSERT_EQ(pictures(), 0u);
  EXPECT_TRUE(p.CloseStream());
  // Tasks must still have been waiting, or the zero pictures below would prove nothing about
  // dropping them.
  EXPECT_GT(m->RunRenderTasksHere(), 0u);
  EXPECT_EQ(pictures(), 0u);
  EXPECT_FALSE(p.GetVideo().HasLastPicture());
}

TEST_F(PlayerTest, PlayerWithoutViewsStillCallsBackAndKeepsTheLastPicture) {
  Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  write(p, 0);
  write(p, 1);
  clock.now += 40;
  settle();
  ASSERT_EQ(pictures(), 1u);
  {
    // The entries are read directly here, so the lock that pictures() takes must be held.
    std::lock_guard<std::mutex> g(g_picLock);
    EXPECT_EQ(g_pictures[0].first, p.Index());
    EXPECT_EQ(g_pictures[0].second, 320);
  }
  EXPECT_TRUE(p.GetVideo().HasLastPicture());
}


// A render thread that falls behind never makes pictures pile up: a few due
// pictures per player wait for it, the newest ones, under one render task.
TEST_F(PlayerTest, ARendererThatFallsBehindHoldsOnlyTheNewestPictures) {
  Player& p = playerWithFrames(12);
  // Every frame becomes due while the render thread does nothing.
  for (int step = 0; step < 40; ++step) {
    // 40 steps of 40 ms make 1600 ms, well past the 480 ms that twelve frames need.
    clock.now += 40;
    for (int i = 0; i < 5; ++i) m->WorkPass();
  }
  EXPECT_LE(m->RenderQueueSize(), 1u);
  const size_t waiting = QBSDKP::Video::kMaxWaitingPictures;
  // Each of the twelve frames is either counted as skipped or still waiting; none is lost
  // unaccounted for.
  EXPECT_EQ(p.GetVideo().SkippedPictures() + waiting, 12u);  // every frame was decoded
  m->RunRenderTasksHere();
  ASSERT_EQ(pictures(), waiting);
  EXPECT_TRUE(p.GetVideo().HasLastPicture());
  // Once caught up, the renderer gets every picture again.
  write(p, 0);
  write(p, 1);
  clock.now += 1000;
  settle();
  EXPECT_EQ(pictures(), waiting + 2);
}

}  // namespace
