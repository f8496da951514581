/*
 * Checks how queued sound fills the device's buffers and when the audio output opens, closes or
 * changes its rate. The AudioOutputFill tests own an AudioOutput whose posted tasks are collected
 * but not run, and they call Fill by hand in place of the device. The AudioTest cases go through a
 * Player instead: Push queues a block with its presentation time, and Update(now) takes the blocks
 * that are due. Players share the Manager's one Output, so what one player does to it shows in the
 * next one's sound.
 */
#include <SDL.h>

#include <cstring>

#include "allocator.h"
#include "audio.h"
#include "core_fixture.h"
#include "testutil.h"

using namespace QBSDKP;

namespace {

// The data comes from the tracked allocator, and the tests hand it on to Enqueue or Push without
// freeing it themselves.
AudioFrame block(int size, uint8_t fill) {
  AudioFrame f;
  f.size = size;
  f.data = static_cast<uint8_t*>(QBSDKP_ALLOC(static_cast<size_t>(size)));
  std::memset(f.data, fill, static_cast<size_t>(size));
  return f;
}

// Tasks are kept, not run, so no device opens behind the test. The posted function holds a pointer
// to this object, so it is declared before the AudioOutput and destroyed after it.
struct PostLog {
  std::vector<std::function<void()>> tasks;
  AudioOutput::Post post() {
    return [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
  }
};

TEST(AudioOutputFill, BlocksGoBackToBackAndTheRestWaitsForTheNextBuffer) {
  PostLog p;
  AudioOutput out(p.post());
  out.Open(1, 8000, 16);
  // 8000 Hz mono 16-bit: 1024-sample buffers of 2048 bytes, 640-byte blocks.
  for (uint8_t i = 1; i <= 5; ++i) out.Enqueue(block(640, i));
  std::vector<uint8_t> buf(2048, 0xEE);
  out.Fill(buf.data(), 2048);
  // 2048 bytes hold three whole blocks (1920 bytes) and 128 bytes of the fourth: i = 1919 gives 3,
  // i = 1920 gives 4.
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(buf[i], i / 640 + 1) << i;
  out.Fill(buf.data(), 2048);
  // Block 4 has 640 - 128 = 512 bytes left, and block 5 then reaches to 1152. The buffer still
  // holds the first round's bytes, so the zeros behind them must be written by Fill.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(buf[i], 4) << i;
  for (int i = 512; i < 1152; ++i) ASSERT_EQ(buf[i], 5) << i;
  for (int i = 1152; i < 2048; ++i) ASSERT_EQ(buf[i], 0) << i;  // silence when dry
  EXPECT_EQ(out.QueuedBytes(), 0u);
  out.Close();
}

TEST(AudioOutputFill, QueueIsCappedAtAboutHalfASecond) {
  PostLog p;
  AudioOutput out(p.post());
  out.Open(1, 8000, 16);
  for (int i = 0; i < 100; ++i) out.Enqueue(block(640, static_cast<uint8_t>(i)));
  // Half a second of 8000 Hz mono 16-bit sound is 8000 bytes; the 100 blocks bring 64000.
  EXPECT_LE(out.QueuedBytes(), 8192u + 640u);
  EXPECT_GE(out.QueuedBytes(), 8000u - 640u);
  // The oldest blocks went, the newest stay.
  std::vector<uint8_t> buf(640);
  size_t before = out.QueuedBytes();
  while (out.QueuedBytes() > 640) out.Fill(buf.data(), 640);
  out.Fill(buf.data(), 640);
  EXPECT_EQ(buf[0], 99);
  EXPECT_GT(before, 0u);
  out.Close();
}

TEST(AudioOutputFill, CloseIsPostedEvenBeforeTheOpenRan) {
  PostLog p;
  AudioOutput out(p.post());
  out.Open(1, 8000, 16);
  EXPECT_EQ(p.tasks.size(), 1u);
  out.Close();
  EXPECT_EQ(p.tasks.size(), 2u);
  EXPECT_FALSE(out.IsOpen());
  out.Close();  // already closed: nothing more
  EXPECT_EQ(p.tasks.size(), 2u);
}

class AudioTest : public EngineTest {
 protected:
  // The output belongs to the Manager singleton and would stay open into the next test.
  void TearDown() override {
    m->Output().Close();
    EngineTest::TearDown();
  }
  Player& openWithAudio(uint16_t bits = 16, uint16_t rate = 8000) {
    Player& p = newPlayer();
    auto h = testutil::header(1, 320, 240, 25, 1, 1, 3, bits, rate);
    // EXPECT and not ASSERT: a fatal assertion needs a function returning void.
    EXPECT_TRUE(p.Open(h.data(), 96));
    return p;
  }
};

TEST_F(AudioTest, EnablingTwiceOpensOnce) {
  Player& p = openWithAudio();
  p.GetAudio().SetEnable(true);
  p.GetAudio().SetEnable(true);
  EXPECT_EQ(log.count("QBSDKP::Audio::SetEnable 1"), 2);
  EXPECT_EQ(log.count("OpenAudio: channels 1  samples 8000  bits 16"), 1);
  EXPECT_TRUE(m->Output().IsOpen());
}

struct FormatCase {
  const char* name;
  uint16_t bits;
  int format;
};
class DeviceFormat : public AudioTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DeviceFormat, FollowsTheStreamBits) {
  Player& p = openWithAudio(GetParam().bits);
  p.GetAudio().SetEnable(true);
  EXPECT_EQ(m->Output().Format(), GetParam().format);
}
INSTANTIATE_TEST_SUITE_P(Bits, DeviceFormat,
                         ::testing::Values(FormatCase{"bits32", 32, AUDIO_S32LSB},
                                           FormatCase{"bits16", 16, AUDIO_S16LSB},
                                           FormatCase{"bits8", 8, AUDIO_S16LSB}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(AudioTest, SpeedReopensTheDeviceAtAScaledRate) {
  Player& p = openWithAudio();
  p.GetAudio().SetEnable(true);
  ASSERT_TRUE(p.SetSpeed(0.5f));
  EXPECT_EQ(m->Output().Frequency(), 4000);
  ASSERT_TRUE(p.SetSpeed(2.0f));
  EXPECT_EQ(m->Output().Frequency(), 16000);
}

TEST_F(AudioTest, DisablingOneOfTwoClosesAndTheOtherReopensWithItsFormat) {
  Player& a = openWithAudio(16, 8000);
  Player& b = openWithAudio(16, 16000);
  a.GetAudio().SetEnable(true);
  b.GetAudio().SetEnable(true);
  // Closing the output for a also silences b, although b is still enabled.
  a.GetAudio().SetEnable(false);
  EXPECT_FALSE(m->Output().IsOpen());
  // b's next due block opens the output again in b's format.
  AudioFrame f = block(320, 1);
  f.presentation = 0;
  ASSERT_TRUE(b.GetAudio().Push(f));
  b.GetAudio().Update(0);
  EXPECT_TRUE(m->Output().IsOpen());
  EXPECT_EQ(m->Output().Frequency(), 16000);
}

TEST_F(AudioTest, DueBlocksOfADisabledPlayerAreFreed) {
  Player& p = openWithAudio();
  // Counted before the block is allocated, so an equal count at the end means its data was freed.
  const size_t live = Allocator::Instance().LiveBlocks();
  AudioFrame f = block(320, 1);
  f.presentation = 10;
  ASSERT_TRUE(p.GetAudio().Push(f));
  // A block is due once the time reaches its presentation: 9 leaves it queued, 10 takes it.
  p.GetAudio().Update(9);
  EXPECT_EQ(p.GetAudio().Queued(), 1u);
  p.GetAudio().Update(10);
  EXPECT_EQ(p.GetAudio().Queued(), 0u);
  EXPECT_EQ(Allocator::Instance().LiveBlocks(), live);
  EXPECT_FALSE(m->Output().IsOpen());
}

}  // namespace
