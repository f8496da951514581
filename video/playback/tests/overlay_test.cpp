/*
 * Checks the arithmetic behind overlays and view geometry on plain memory, without a window. A
 * colour is turned into YUV, a rectangle list is picked from a map by picture timestamp, and a
 * list is drawn into a planar picture whose bytes are then read back. The drawing tests share
 * list(), whose red comes out as the Y 75, U 85, V 242 of the colour table. The last table checks
 * source and destination rectangles for stretching, keeping the ratio and zooming.
 */
#include <gtest/gtest.h>

#include <vector>

#include "overlay.h"
#include "video.h"

using namespace QBSDKP;

namespace {

struct ColorCase {
  const char* name;
  uint32_t rgb;
  int y, u, v;
};
class Color : public ::testing::TestWithParam<ColorCase> {};

TEST_P(Color, ConvertsAndClamps) {
  const auto c = GetParam();
  YuvColor yuv = RgbToYuv(c.rgb);
  EXPECT_EQ(yuv.y, c.y);
  EXPECT_EQ(yuv.u, c.u);
  EXPECT_EQ(yuv.v, c.v);
}

INSTANTIATE_TEST_SUITE_P(Colors, Color,
                         ::testing::Values(ColorCase{"red", 0xFF0000, 75, 85, 242},
                                           // Y would be 261: clamped, not wrapped to 5
                                           ColorCase{"white", 0xFFFFFF, 255, 127, 110},
                                           // V would be -4: clamped to 0
                                           ColorCase{"cyan", 0x00FFFF, 185, 170, 0},
                                           ColorCase{"black", 0x000000, 0, 128, 128}),
                         [](const auto& i) { return std::string(i.param.name); });

QbspRectList list(uint64_t ts, int count = 1) {
  QbspRectList l{};
  l.timestamp = ts;
  l.count = count;
  l.color = 0xFF0000;
  // Every slot is filled whatever count says, so a test may raise count and still have real
  // corners in the slots it did not set.
  for (int i = 0; i < QBSP_RECT_LIST_MAX; ++i) l.rects[i] = QbspRect{10, 10, 100, 100};
  return l;
}

TEST(RectListSelection, ExactMatchIsTakenAndRemoved) {
  std::map<uint64_t, QbspRectList> m{{500, list(500)}, {600, list(600)}};
  QbspRectList out;
  ASSERT_TRUE(SelectRectList(m, 500, out));
  EXPECT_EQ(out.timestamp, 500u);
  EXPECT_EQ(m.count(500), 0u);
  EXPECT_EQ(m.count(600), 1u);
}

TEST(RectListSelection, StaleRecordsGoRecentOnesAreTaken) {
  std::map<uint64_t, QbspRectList> m{{850, list(850)}, {960, list(960)}, {2000, list(2000)}};
  QbspRectList out;
  ASSERT_TRUE(SelectRectList(m, 1000, out));  // 150 old is dropped, 40 old taken
  EXPECT_EQ(out.timestamp, 960u);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.count(2000), 1u);
  // Only the record at 2000 is left, and it lies ahead of picture 1001, so there is nothing to
  // take.
  EXPECT_FALSE(SelectRectList(m, 1001, out));
}

// The records are 80 and 10 old, both recent enough. The newer one is taken and the older goes
// with it, so it cannot turn up on a later picture.
TEST(RectListSelection, LaterRecentRecordWins) {
  std::map<uint64_t, QbspRectList> m{{920, list(920)}, {990, list(990)}};
  QbspRectList out;
  ASSERT_TRUE(SelectRectList(m, 1000, out));
  EXPECT_EQ(out.timestamp, 990u);
  EXPECT_TRUE(m.empty());
}

// A 4:2:0 picture in one buffer: s * h luma bytes, then two chroma planes of a quarter of that
// each. The frame's planes point into buf, so a copied Picture would still draw into the
// original's memory. The members must stay in this order, because buf is sized from s and h.
struct Picture {
  int w, h, s;
  std::vector<uint8_t> buf;
  VideoFrame f;
  Picture(int w_, int h_) : w(w_), h(h_), s(w_), buf(static_cast<size_t>(s) * h * 3 / 2, 16) {
    f.width = w;
    f.height = h;
    f.planes[0] = buf.data();
    f.planes[1] = buf.data() + static_cast<size_t>(s) * h;
    f.planes[2] = f.planes[1] + static_cast<size_t>(s) * h / 4;
    f.strides[0] = s;
    f.strides[1] = f.strides[2] = s / 2;
  }
  uint8_t y(int x, int yy) const { return buf[static_cast<size_t>(yy) * s + x]; }
};

// The thickness is a whole division, 720 / 140 = 5. The line covers the five rows after the edge
// coordinate, and row 100 itself keeps the fill value 16.
TEST(RectDrawing, LinesAreHeightOver140Thick) {
  Picture p(1280, 720);
  QbspRectList l = list(0);
  l.rects[0] = QbspRect{100, 100, 400, 300};
  DrawRectList(p.f, l);
  // top edge grows downwards from y = 100: rows 101..105 set, 106 not
  EXPECT_EQ(p.y(200, 100), 16);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(p.y(200, 100 + k), 75) << k;
  EXPECT_EQ(p.y(200, 106), 16);
  // left edge grows rightwards from x = 100
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(p.y(100 + k, 200), 75) << k;
  EXPECT_EQ(p.y(106, 200), 16);
  EXPECT_EQ(p.y(250, 200), 16);  // inside untouched
  // chroma of a set point
  EXPECT_EQ(p.f.planes[1][(102 / 2) * (1280 / 2) + 200 / 2], 85);
  // One chroma sample covers 2 x 2 pixels, so pixel (200, 102) is found at 51 * 640 + 100 = 32740
  // in either plane.
  EXPECT_EQ(p.f.planes[2][(102 / 2) * (1280 / 2) + 200 / 2], 242);
}

// 120 / 140 is 0, so the lines have no thickness and the whole buffer must stay as it was.
TEST(RectDrawing, ShortPicturesGetNothing) {
  Picture p(160, 120);
  std::vector<uint8_t> before = p.buf;
  DrawRectList(p.f, list(0));
  EXPECT_EQ(p.buf, before);
}

TEST(RectDrawing, RectanglesOutsideOrDegenerateStayInsideThePicture) {
  Picture p(320, 280);  // T = 2
  // Guard bytes around the buffer catch any write outside it.
  std::vector<uint8_t> big(p.buf.size() + 2 * 4096, 0xA5);
  std::copy(p.buf.begin(), p.buf.end(), big.begin() + 4096);
  // The copy keeps size and strides but points into the guarded buffer, 4096 bytes in.
  VideoFrame f = p.f;
  f.planes[0] = big.data() + 4096;
  f.planes[1] = f.planes[0] + 320 * 280;
  f.planes[2] = f.planes[1] + 320 * 280 / 4;
  QbspRectList l = list(0, 5);
  // Corners are left, top, right, bottom. The five cases are far outside on all sides, zero size,
  // bottom above top, both axes reversed, and starting on the last pixel.
  l.rects[0] = QbspRect{-1000000, -1000000, 2000000000, 2000000000};
  l.rects[1] = QbspRect{50, 50, 50, 50};
  l.rects[2] = QbspRect{60, 60, 61, 40};
  l.rects[3] = QbspRect{300, 270, 10, 5};
  l.rects[4] = QbspRect{319, 279, 400, 400};
  l.count = 1000;  // only the first 64 are read
  DrawRectList(f, l);
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(big[i], 0xA5);
    ASSERT_EQ(big[big.size() - 1 - i], 0xA5);
  }
}

struct GeometryCase {
  const char* name;
  QbspRect view, zoom, image;
  int tw, th;
  bool ratio;
  bool drawable;
  DrawRects want;
};
class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, SourceAndDestination) {
  const auto c = GetParam();
  DrawRects r{};
  ASSERT_EQ(ComputeDrawRects(c.view, c.zoom, c.image, c.tw, c.th, c.ratio, r), c.drawable);
  if (!c.drawable) return;
  EXPECT_EQ(r.sx, c.want.sx);
  EXPECT_EQ(r.sy, c.want.sy);
  EXPECT_EQ(r.sw, c.want.sw);
  EXPECT_EQ(r.sh, c.want.sh);
  EXPECT_EQ(r.dx, c.want.dx);
  EXPECT_EQ(r.dy, c.want.dy);
  EXPECT_EQ(r.dw, c.want.dw);
  EXPECT_EQ(r.dh, c.want.dh);
}

const QbspRect kV400{100, 100, 500, 500};
// Letterbox: 400 * 1080 / 1920 = 225 rows, and (400 - 225) / 2 gives 87 above. Pillarbox: 400 *
// 300 / 600 = 200 columns with 100 on the left. A zoom 200 wide on an image 400 wide takes half
// the texture, 960 of 1920. Destinations count from the view's corner, so an image at (100, 100)
// in a view at (100, 100) starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Rects, Geometry,
    ::testing::Values(
        GeometryCase{"stretch", kV400, kV400, kV400, 1920, 1080, false, true,
                     {0, 0, 1920, 1080, 0, 0, 400, 400}},
        GeometryCase{"letterbox_wide", kV400, kV400, kV400, 1920, 1080, true, true,
                     {0, 0, 1920, 1080, 0, 87, 400, 225}},
        GeometryCase{"pillarbox_tall", kV400, kV400, kV400, 300, 600, true, true,
                     {0, 0, 300, 600, 100, 0, 200, 400}},
        GeometryCase{"zoom_left_half", kV400, {100, 100, 300, 500}, kV400, 1920, 1080, false, true,
                     {0, 0, 960, 1080, 0, 0, 400, 400}},
        GeometryCase{"empty_image_rect", kV400, kV400, {100, 100, 100, 500}, 1920, 1080, false,
                     false, {}},
        GeometryCase{"no_texture", kV400, kV400, kV400, 0, 0, true, false, {}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
