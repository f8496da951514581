// The decoder bridge against the real playback engine: a player's header and
// H.264 frames open a stream, pictures are decoded, and a snapshot of one is
// written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "decoder.h"
#include "engine.h"
#include "fakes.h"

using namespace mvp;
using namespace mvp_test;

namespace {

struct AccessUnit {
  std::vector<uint8_t> data;
  bool key = false;
};

// Splits an Annex-B stream at its access unit delimiters.
std::vector<AccessUnit> Split(const std::vector<uint8_t>& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 0 && s[i + 3] == 1 && (s[i + 4] & 0x1F) == 9)
      starts.push_back(i);
  std::vector<AccessUnit> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
    AccessUnit au;
    au.data.assign(s.begin() + starts[k], s.begin() + end);
    for (size_t i = 0; i + 4 < au.data.size(); ++i)
      if (au.data[i] == 0 && au.data[i + 1] == 0 && au.data[i + 2] == 1 &&
          (au.data[i + 3] & 0x1F) == 5)
        au.key = true;
    out.push_back(std::move(au));
  }
  return out;
}

TEST(RealEngine, FramesAreDecodedAndASnapshotWritten) {
#ifndef MVP_HAVE_QBSDKP
  GTEST_SKIP() << "playback engine not in this build";
#endif
  const char* clip = getenv("MVP_CLIP");
  ASSERT_NE(clip, nullptr);
  std::ifstream f(clip, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  std::vector<AccessUnit> aus = Split(bytes);
  ASSERT_GE(aus.size(), 10u);
  ASSERT_TRUE(aus[0].key);

  SetPlaybackEngine(nullptr);
  ASSERT_EQ(CDecoder::Instance().InitEngine(), 0);
  FakePlayer player;
  player.SetId(1);
  ASSERT_EQ(CDecoder::Instance().Add(&player), 0);
  StreamHeaderFields h;
  h.width = 160;
  h.height = 120;
  h.has_audio = 0;
  uint8_t header[96];
  WriteStreamHeader(h, header);
  player.SetStreamHeader(header);

  uint64_t ts = 1000;
  for (auto& au : aus) {
    player.ProcFrameData(au.key ? FRAME_KEY : FRAME_OTHER, au.data.data(),
                         static_cast<int>(au.data.size()), 0, ts);
    ts += 40;
  }
  // The engine opened the stream: video arriving (state 3).
  std::vector<int> events;
  for (int e; (e = player.PopVideoEvent()) != -1;) events.push_back(e);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], 1);
  EXPECT_EQ(events[1], 3);
  // A picture was presented, so a snapshot has something to write.
  ASSERT_TRUE(WaitFor([&] {
    DecoderEntry e;
    return CDecoder::Instance().Lookup(&player, &e) && e.frameShown;
  }, 10000));
  ASSERT_EQ(CDecoder::Instance().Capture2File(&player, 2, "real.png"), 0);
  int w = 0, hgt = 0, n = 0;
  unsigned char* px = stbi_load("real.png", &w, &hgt, &n, 0);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(hgt, 120);
  EXPECT_EQ(n, 4);
  stbi_image_free(px);
  EXPECT_EQ(CDecoder::Instance().Remove(&player), 0);
}

}  // namespace
