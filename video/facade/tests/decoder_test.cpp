// The decoder bridge against a fake engine: streams opened by headers, frames
// written by type, views, sound, and snapshot files read back.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "decoder.h"
#include "fakes.h"

using namespace mvp;
using namespace mvp_test;

namespace {

const uint8_t kKey[] = {0, 0, 0, 1, 0x65, 0x88};
const uint8_t kOther[] = {0, 0, 0, 1, 0x41, 0x9a};
const uint8_t kAudio[160] = {0};

class Bridge : public ::testing::Test {
 protected:
  FakeEngine engine;
  FakePlayer player;
  CDecoder& d = CDecoder::Instance();
  void SetUp() override {
    SetPlaybackEngine(&engine);
    player.SetId(3);
    ASSERT_EQ(d.Add(&player), 0);
  }
  void TearDown() override {
    d.Remove(&player);
    SetPlaybackEngine(nullptr);
  }
  void Header(int codec) {
    StreamHeaderFields f;
    f.video_codec = static_cast<uint16_t>(codec);
    uint8_t h[96];
    WriteStreamHeader(f, h);
    CDecoder::funcAVStreamCallback(&player, FRAME_HEADER, h, 96, 0, 0);
  }
};

TEST_F(Bridge, AddTwiceKeepsOneEngineAndRemoveReleasesIt) {
  EXPECT_EQ(d.Add(&player), 1);
  EXPECT_EQ(engine.Count("CreatePlayer"), 1);
  Header(1);
  EXPECT_EQ(d.Remove(&player), 0);
  EXPECT_EQ(engine.Ops().back(), "ReleasePlayer");
  EXPECT_EQ(engine.Count("CloseStream"), 1);  // the open stream is closed first
  EXPECT_EQ(d.Remove(&player), 1);
  ASSERT_EQ(d.Add(&player), 0);
}

TEST_F(Bridge, EngineWithoutFreePlayerRefusesAdd) {
  FakePlayer other;
  engine.refuseCreate = true;
  EXPECT_EQ(d.Add(&other), -1);
  EXPECT_FALSE(d.Lookup(&other, nullptr));
}

TEST_F(Bridge, SecondHeaderClosesBeforeReopening) {
  Header(1);
  Header(2);
  EXPECT_EQ(engine.Ops(),
            (std::vector<std::string>{"CreatePlayer", "OpenStream", "CloseStream", "OpenStream"}));
  EXPECT_TRUE(d.IsStreamOpen(&player));
}

TEST_F(Bridge, FramesGoToEngineByTypeOnlyWhileOpen) {
  CDecoder::funcAVStreamCallback(&player, FRAME_KEY, kKey, sizeof kKey, 10, 10);
  EXPECT_EQ(engine.Count("Write"), 0);  // dropped: no stream yet
  Header(1);
  CDecoder::funcAVStreamCallback(&player, FRAME_KEY, kKey, sizeof kKey, 40, 40);
  CDecoder::funcAVStreamCallback(&player, FRAME_OTHER, kOther, sizeof kOther, 80, 80);
  CDecoder::funcAVStreamCallback(&player, FRAME_AUDIO, kAudio, sizeof kAudio, 90, 90);
  CDecoder::funcAVStreamCallback(&player, 2, kOther, sizeof kOther, 95, 95);  // ignored
  CDecoder::funcAVStreamCallback(&player, 9, kOther, sizeof kOther, 99, 99);  // ignored
  std::vector<int> types;
  std::vector<uint64_t> ts;
  for (auto& c : engine.Calls())
    if (c.op == "Write") {
      types.push_back(c.a);
      ts.push_back(c.ts);
    }
  EXPECT_EQ(types, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(ts, (std::vector<uint64_t>{40, 80, 90}));
}

TEST_F(Bridge, RefusedHeaderKeepsStreamClosed) {
  Header(0);
  EXPECT_FALSE(d.IsStreamOpen(&player));
  CDecoder::funcAVStreamCallback(&player, FRAME_KEY, kKey, sizeof kKey, 40, 40);
  EXPECT_EQ(engine.Count("Write"), 0);
}

TEST_F(Bridge, RefusedWritesAreCountedAndStatusResetsThem) {
  Header(1);
  engine.acceptWrite = false;
  CDecoder::funcAVStreamCallback(&player, FRAME_OTHER, kOther, sizeof kOther, 40, 40);
  CDecoder::funcAVStreamCallback(&player, FRAME_OTHER, kOther, sizeof kOther, 80, 80);
  bool open = false;
  int refused = 0;
  d.Status(&player, &open, &refused);
  EXPECT_TRUE(open);
  EXPECT_EQ(refused, 2);
  d.Status(&player, &open, &refused);
  EXPECT_EQ(refused, 0);
}

TEST_F(Bridge, ShowHideShowMakesANewViewAndShowMovesIt) {
  int w = 0;
  EXPECT_EQ(d.Show(&player, &w, 10, 20, 110, 120), 0);
  EXPECT_EQ(d.Show(&player, &w, 50, 20, 150, 120), 0);  // moves
  DecoderEntry e;
  ASSERT_TRUE(d.Lookup(&player, &e));
  EXPECT_EQ(e.rect[0], 50);  // the last rectangle is kept
  EXPECT_EQ(engine.Count("CreateView"), 1);
  EXPECT_EQ(engine.Count("SetView"), 2);
  EXPECT_EQ(d.Hide(&player), 0);
  EXPECT_EQ(engine.Count("ReleaseView"), 1);
  EXPECT_EQ(d.Hide(&player), 0);  // no view: nothing released
  EXPECT_EQ(engine.Count("ReleaseView"), 1);
  EXPECT_EQ(d.Show(&player, &w, 10, 20, 110, 120), 0);
  EXPECT_EQ(engine.Count("CreateView"), 2);
}

// A view drawn at its first size would be cut or stretched in a window of
// another size, and one bound to a window that was replaced draws nowhere.
TEST_F(Bridge, ResizedOrOtherWindowGetsANewView) {
  int w = 0, other = 0;
  EXPECT_EQ(d.Show(&player, &w, 0, 0, 640, 480), 0);
  EXPECT_EQ(d.Show(&player, &w, 0, 0, 320, 240), 0);  // smaller
  EXPECT_EQ(engine.Count("CreateView"), 2);
  EXPECT_EQ(engine.Count("ReleaseView"), 1);
  EXPECT_EQ(d.Show(&player, &other, 0, 0, 320, 240), 0);  // another window
  EXPECT_EQ(engine.Count("CreateView"), 3);
  EXPECT_EQ(engine.Count("ReleaseView"), 2);
  EXPECT_EQ(d.Show(&player, &other, 5, 5, 325, 245), 0);  // only moved
  EXPECT_EQ(engine.Count("CreateView"), 3);
  d.Hide(&player);
}

TEST_F(Bridge, OperationsWithoutEntryReturnOneAndCallNothing) {
  FakePlayer stranger;
  engine.Clear();
  int w;
  EXPECT_EQ(d.Show(&stranger, &w, 0, 0, 1, 1), 1);
  EXPECT_EQ(d.Hide(&stranger), 1);
  EXPECT_EQ(d.Ratio(&stranger, 1), 1);
  EXPECT_EQ(d.Capture2File(&stranger, 0, "x.bmp"), 1);
  EXPECT_EQ(d.GetIOSView(&stranger), nullptr);
  EXPECT_EQ(d.OpenSound(&stranger), 0);
  EXPECT_TRUE(engine.Calls().empty());
}

TEST_F(Bridge, SoundSwitchesOnlyThisPlayer) {
  EXPECT_EQ(d.OpenSound(&player), 0);
  EXPECT_EQ(d.CloseSound(&player), 0);
  std::vector<int> on;
  for (auto& c : engine.Calls())
    if (c.op == "Audio") on.push_back(c.a);
  EXPECT_EQ(on, (std::vector<int>{1, 0}));
}

// ---- snapshots --------------------------------------------------------------

std::vector<uint8_t> ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(I420ToRgba, BlackWhiteAndOddWidth) {
  struct Case {
    uint8_t y;
    uint8_t rgb;
  } cases[] = {{16, 0}, {235, 255}};
  for (auto c : cases) {
    FakeEngine e;
    e.SetPicture(5, 3, c.y, 128, 128);  // odd width and height
    std::vector<uint8_t> rgba(5 * 3 * 4, 0x11);
    I420ToRgba(e.y.data(), e.u.data(), e.v.data(), e.yStride, e.uvStride, 5, 3, rgba.data());
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(rgba[i * 4 + 0], c.rgb) << "pixel " << i;
      EXPECT_EQ(rgba[i * 4 + 1], c.rgb) << "pixel " << i;
      EXPECT_EQ(rgba[i * 4 + 2], c.rgb) << "pixel " << i;
      EXPECT_EQ(rgba[i * 4 + 3], 255) << "pixel " << i;
    }
  }
}

TEST(I420ToRgba, PureRedFromBt601Values) {
  FakeEngine e;
  e.SetPicture(2, 2, 81, 90, 240);  // BT.601 limited-range red
  uint8_t rgba[16];
  I420ToRgba(e.y.data(), e.u.data(), e.v.data(), e.yStride, e.uvStride, 2, 2, rgba);
  EXPECT_NEAR(rgba[0], 255, 2);
  EXPECT_NEAR(rgba[1], 0, 2);
  EXPECT_NEAR(rgba[2], 0, 2);
}

TEST_F(Bridge, SnapshotWithoutPictureReturnsMinusTwoAndWritesNothing) {
  EXPECT_EQ(d.Capture2File(&player, 0, "none.bmp"), kSnapshotNoPicture);
  EXPECT_FALSE(Exists("none.bmp"));
}

TEST_F(Bridge, SnapshotFormatThreeWritesNothing) {
  engine.SetPicture(4, 2, 16, 128, 128);
  EXPECT_EQ(d.Capture2File(&player, 3, "three.img"), 0);
  EXPECT_FALSE(Exists("three.img"));
}

TEST_F(Bridge, BmpIs24BitWithBottomUpRows) {
  engine.SetPicture(5, 2, 235, 128, 128);  // white, odd width
  ASSERT_EQ(d.Capture2File(&player, 0, "shot.bmp"), 0);
  std::vector<uint8_t> f = ReadFile("shot.bmp");
  ASSERT_GE(f.size(), 54u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  auto u32 = [&](size_t o) { return f[o] | f[o + 1] << 8 | f[o + 2] << 16 | f[o + 3] << 24; };
  auto u16 = [&](size_t o) { return f[o] | f[o + 1] << 8; };
  EXPECT_EQ(u32(18), 5);       // width
  EXPECT_EQ(u32(22), 2);       // height
  EXPECT_EQ(u16(28), 24);      // bits per pixel
  EXPECT_EQ(u32(10), 54u);     // pixels follow the two headers
  size_t row = (5 * 3 + 3) & ~3u;  // rows padded to 4 bytes
  EXPECT_EQ(f.size(), 54 + row * 2);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(f[54 + i], 255) << i;  // the last column too
}

TEST_F(Bridge, JpegAndPngReadBack) {
  engine.SetPicture(16, 8, 235, 128, 128);
  ASSERT_EQ(d.Capture2File(&player, 1, "shot.jpg"), 0);
  ASSERT_EQ(d.Capture2File(&player, 2, "shot.png"), 0);
  int w, h, n;
  unsigned char* jpg = stbi_load("shot.jpg", &w, &h, &n, 0);
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  EXPECT_NEAR(jpg[0], 255, 3);
  stbi_image_free(jpg);
  std::vector<uint8_t> png = ReadFile("shot.png");
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 6);  // colour type RGBA
  unsigned char* px = stbi_load("shot.png", &w, &h, &n, 0);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255);
  stbi_image_free(px);
}

}  // namespace
