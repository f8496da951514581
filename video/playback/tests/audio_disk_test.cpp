// Sound through SDL's disk audio driver: what the device was fed must be the
// stream's samples back to back, without gaps.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "QBSDKP/qbsdkp.h"
#include "testutil.h"

namespace {

size_t firstNonZero(const std::vector<uint8_t>& b, size_t from = 0) {
  for (size_t i = from; i + 1 < b.size(); i += 2)
    if (b[i] || b[i + 1]) return i;
  return b.size();
}

TEST(AudioDisk, LongG711BlockComesOutWhole) {
  const char* out = std::getenv("SDL_DISKAUDIOFILE");
  ASSERT_NE(out, nullptr);
  auto mulaw = annexb::readFile(testutil::fixture("sine.mulaw"));
  auto ref = annexb::readFile(testutil::fixture("sine.mulaw.s16"));
  ASSERT_EQ(mulaw.size(), 8000u);
  auto video = annexb::accessUnits(annexb::readFile(testutil::fixture("red_320x240.h264")), false);
  ASSERT_GE(video.size(), 2u);

  ASSERT_TRUE(QBSP_InitSDK());
  int p = QBSP_CreatePlayer();
  ASSERT_GE(p, 0);
  auto h = testutil::header(1, 320, 240, 25, 1, 1, 3, 16, 8000);
  ASSERT_TRUE(QBSP_OpenStream(p, h.data(), 96));
  ASSERT_TRUE(QBSP_SetAudioPreview(p, true));
  // Two video frames start presentation; audio falls due at its pts.
  QBSP_WriteToStreamOneFrame(p, 1, video[0].data(), static_cast<int>(video[0].size()), 0, 0);
  QBSP_WriteToStreamOneFrame(p, 2, video[1].data(), static_cast<int>(video[1].size()), 0, 0);
  // One second of sound in one block: far more than one device buffer, so
  // it is played over several callbacks, each taking up where the last one
  // stopped.
  ASSERT_TRUE(QBSP_WriteToStreamOneFrame(p, 0, mulaw.data(), static_cast<int>(mulaw.size()), 0, 0));
  // Wait until the device has taken all of it (bounded).
  std::vector<uint8_t> got;
  const size_t refStart = firstNonZero(ref);
  const size_t want = ref.size() - refStart;
  for (int i = 0; i < 1000; ++i) {
    got = annexb::readFile(out);
    const size_t s = firstNonZero(got);
    if (s < got.size() && got.size() - s >= want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  QBSP_ReleasePlayer(p);
  QBSP_ReleaseSDK();
  const size_t s = firstNonZero(got);
  ASSERT_LT(s, got.size());
  ASSERT_GE(got.size() - s, want);
  EXPECT_TRUE(std::equal(ref.begin() + refStart, ref.end(), got.begin() + s))
      << "the sound has gaps or lost blocks";
}

}  // namespace
