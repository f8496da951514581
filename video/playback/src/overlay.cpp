/*
 * Picks the rectangle list that belongs to a picture and draws its outlines straight into the Y, U
 * and V planes. SelectRectList consumes records by key, and DrawRectList converts the colour once
 * and paints four thick edges per rectangle through Canvas.
 */
#include "overlay.h"

#include <algorithm>

namespace QBSDKP {

namespace {
uint8_t clampByte(double v) {
  long t = static_cast<long>(v);  // truncated toward zero
  return static_cast<uint8_t>(std::min(255L, std::max(0L, t)));
}

struct Canvas {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int s, cs, w, h;
  YuvColor c;
  void set(long x, long yy) {
    // Everything outside the picture is left alone.
    if (x < 0 || yy < 0 || x >= w || yy >= h) return;
    y[yy * s + x] = c.y;
    // One chroma sample covers 2x2 pixels: with cs 320, pixel (5, 3) uses index 1 * 320 + 2 = 322.
    const long ci = (yy / 2) * cs + x / 2;
    u[ci] = c.u;
    v[ci] = c.v;
  }
  void edge(long x0, long y0, long x1, long y1, int T) {
    const long dx = x1 - x0, dy = y1 - y0;
    // Steps along the longer axis so the line has no gaps; thickness is added below a flat edge
    // and to the right of a steep one.
    if (dx > dy) {
      for (long i = 0; i <= dx; ++i) {
        const long yy = dx ? y0 + i * dy / dx : y0;
        for (int k = 1; k <= T; ++k) set(x0 + i, yy + k);
      }
    } else {
      for (long j = 0; j <= dy; ++j) {
        const long x = dy ? x0 + j * dx / dy : x0;
        for (int k = 1; k <= T; ++k) set(x + k, y0 + j);
      }
    }
  }
};
}  // namespace

// Pure red 0xFF0000 gives Y 75, U 85, V 242. White sums to about 261 in Y, which is why the clamp
// is needed.
YuvColor RgbToYuv(uint32_t rgb) {
  const double r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  return YuvColor{clampByte(0.298 * r + 0.612 * g + 0.117 * b),
                  clampByte(-0.168 * r - 0.33 * g + 0.498 * b + 128),
                  clampByte(0.449 * r - 0.435 * g - 0.083 * b + 128)};
}

bool SelectRectList(std::map<uint64_t, QbspRectList>& records, uint64_t p, QbspRectList& out) {
  auto exact = records.find(p);
  if (exact != records.end()) {
    out = exact->second;
    records.erase(exact);
    return true;
  }
  bool taken = false;
  // Keys ascend, so the newest record 1 to 100 behind p wins. For p = 1000 and keys 850, 930, 980,
  // 1040, the result is 980; the first three are erased and 1040 stays for a later picture.
  for (auto it = records.begin(); it != records.end();) {
    const int64_t diff = static_cast<int64_t>(p - it->first);
    if (diff > 100) {
      it = records.erase(it);
    } else if (diff >= 1) {
      out = it->second;
      taken = true;
      it = records.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void DrawRectList(const VideoFrame& pic, const QbspRectList& list) {
  const int h = pic.height, s = pic.strides[0];
  // Thickness follows the height: 1080 gives 7, and under 140 rows nothing is drawn.
  const int T = h / 140;
  if (T <= 0 || !pic.planes[0] || s <= 0 || pic.width <= 0) return;
  if (!pic.planes[1] || !pic.planes[2] || pic.strides[1] <= 0) return;
  Canvas cv{pic.planes[0], pic.planes[1], pic.planes[2], s, pic.strides[1],
            std::min(pic.width, s), h, RgbToYuv(list.color)};
  const int n = std::min<int>(std::max<int>(list.count, 0), QBSP_RECT_LIST_MAX);
  // Rectangles are pulled inside the picture first, so no edge runs longer
  // than the picture and nothing is written outside it.
  auto cx = [&](long v) { return std::min<long>(std::max<long>(v, 0), cv.w - 1); };
  auto cy = [&](long v) { return std::min<long>(std::max<long>(v, 0), h - 1); };
  for (int i = 0; i < n; ++i) {
    const QbspRect& r = list.rects[i];
    const long L = cx(r.left), Tp = cy(r.top), R = cx(r.right), B = cy(r.bottom);
    // The offsets keep all four edges inside the rectangle: the right one, for example, fills
    // columns R - T + 1 to R.
    cv.edge(L + 1, Tp, R, Tp, T);
    cv.edge(L, Tp + T, L, B, T);
    cv.edge(L + T, B - T, R, B - T, T);
    cv.edge(R - T, Tp + T, R - T, B, T);
  }
}

}  // namespace QBSDKP
