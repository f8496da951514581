// The plain stage set: the reference the vector set must equal byte for byte.
#include "defog.h"

#include <algorithm>

namespace qbi {
namespace {

// The factors have 6 fractional bits, so 74 stands for 74 / 64, and each chroma sample serves a 2
// x 2 block. Neutral chroma gives grey: Y 235 becomes (74 * 219) >> 6 = 253 in all three channels.
ConvertSums Convert(const Planes &p, const Input &in)
{
    ConvertSums sums;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t *ys = in.y + y * in.yStride;
        const uint8_t *us = in.u + (y / 2) * in.uvStride;
        const uint8_t *vs = in.v + (y / 2) * in.uvStride;
        const size_t row = static_cast<size_t>(y) * p.width;
        for (int x = 0; x < p.width; ++x) {
            const int yy = 74 * (ys[x] - 16);
            const int u = us[x / 2] - 128;
            const int v = vs[x / 2] - 128;
            const uint8_t b = Clamp255((yy + 129 * u) >> 6);
            const uint8_t g = Clamp255((yy - 25 * u - 52 * v) >> 6);
            const uint8_t r = Clamp255((yy + 102 * v) >> 6);
            const uint8_t m = std::min(r, std::min(g, b));
            p.B[row + x] = b;
            p.G[row + x] = g;
            p.R[row + x] = r;
            p.M[row + x] = m;
            sums.sumM += m;
            sums.hmax = std::max<int>(sums.hmax, std::max(r, std::max(g, b)));
        }
    }
    return sums;
}

// Each prefix row holds, per column, the sum of source rows 0 to y. BoxWindowY relies on this to
// get a window of any height from one subtraction.
void BoxColumns(const uint8_t *src, int32_t *prefix, int width, int height)
{
    for (int x = 0; x < width; ++x)
        prefix[x] = src[x];
    for (int y = 1; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            prefix[row + x] = prefix[row - width + x] + src[row + x];
    }
}

// Subtracts the prefix row just above the window from its last row. With r = 7, y = 3 takes rows 0
// to 10, and nothing is subtracted because y - r - 1 is negative.
void BoxWindowY(const int32_t *prefix, int32_t *dst, int width, int height, int r)
{
    for (int y = 0; y < height; ++y) {
        const int32_t *hi = prefix + static_cast<size_t>(std::min(height - 1, y + r)) * width;
        const int32_t *lo = y - r - 1 >= 0 ? prefix + static_cast<size_t>(y - r - 1) * width : nullptr;
        int32_t *out = dst + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = hi[x] - (lo != nullptr ? lo[x] : 0);
    }
}

// Replaces the column sums in dst by full window sums, in place. The running sum goes to
// rowScratch, width entries long, because row[x] is overwritten while later windows still need
// earlier totals.
void BoxRows(int32_t *dst, int32_t *rowScratch, int width, int height, int r)
{
    for (int y = 0; y < height; ++y) {
        int32_t *row = dst + static_cast<size_t>(y) * width;
        int32_t run = 0;
        for (int x = 0; x < width; ++x) {
            run += row[x];
            rowScratch[x] = run;
        }
        for (int x = 0; x < width; ++x)
            row[x] = rowScratch[std::min(width - 1, x + r)] - (x - r - 1 >= 0 ? rowScratch[x - r - 1] : 0);
    }
}

// Limits the haze level to the pixel's own darkest channel, so the result fits a byte and the
// later C - L is not negative. N must be filled and nonzero beforehand.
float HazeMap(const Planes &p, float k)
{
    float maxMean = 0.0f;
    const size_t count = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < count; ++i) {
        const float mean = Divide(static_cast<float>(p.S[i]), static_cast<float>(p.N[i]));
        maxMean = std::max(maxMean, mean);
        const int level = static_cast<int>(k * mean);
        p.L[i] = static_cast<uint8_t>(std::min<int>(p.M[i], level));
    }
    return maxMean;
}

// Computes (C - L) * A / (A - L) per channel, in place, and adds to sums without clearing them.
// With A = 200, L = 40 and C = 120 the ratio is 1.25 and the result 100. A zero denominator, as in
// a black frame, gives 0.
void RemoveHaze(const Planes &p, float A, uint64_t sums[3])
{
    uint8_t *planes[3] = {p.B, p.G, p.R};
    const size_t count = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < count; ++i) {
        const int l = p.L[i];
        const float den = A - static_cast<float>(l);
        const float ratio = den != 0.0f ? Divide(A, den) : 0.0f;
        for (int c = 0; c < 3; ++c) {
            int j = 0;
            if (den != 0.0f)
                j = static_cast<int>(static_cast<float>(planes[c][i] - l) * ratio);
            const uint8_t out = Clamp255(j);
            planes[c][i] = out;
            sums[c] += out;
        }
    }
}

// J = 100 with mean 80 gives (1300 - 160) / 10 = 114. Division truncates toward zero, but negative
// results are clamped to 0 anyway.
inline int Contrast(int j, int mean)
{
    return Clamp255((13 * j - 2 * mean) / 10);
}

// Contrast is applied while reading, so B, G and R keep their values for the chroma pass below,
// which reads them again.
void Output(const Planes &p, const int means[3])
{
    const int w = p.width;
    for (int y = 0; y < p.height; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int b = Contrast(p.B[row + x], means[0]);
            const int g = Contrast(p.G[row + x], means[1]);
            const int r = Contrast(p.R[row + x], means[2]);
            p.outY[row + x] = Clamp255(16 + ((803 * b + 4129 * g + 2105 * r + 4096) >> 13));
        }
    }
    // Chroma uses sums of four pixels, hence a shift of 15 instead of 13. The U factors add up to
    // 0, so grey gives exactly 128.
    const int cw = w / 2;
    for (int by = 0; by < p.height / 2; ++by) {
        for (int bx = 0; bx < cw; ++bx) {
            int sb = 0, sg = 0, sr = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t i = static_cast<size_t>(2 * by + dy) * w + 2 * bx + dx;
                    sb += Contrast(p.B[i], means[0]);
                    sg += Contrast(p.G[i], means[1]);
                    sr += Contrast(p.R[i], means[2]);
                }
            }
            const size_t o = static_cast<size_t>(by) * cw + bx;
            p.outU[o] = Clamp255(128 + ((3596 * sb - 2384 * sg - 1212 * sr + 16384) >> 15));
            p.outV[o] = Clamp255(128 + ((3596 * sr - 3015 * sg - 582 * sb + 16384) >> 15));
        }
    }
}

// The entries are positional and must follow the field order of Ops.
const Ops kScalar = {"scalar", Convert, BoxColumns, BoxWindowY, BoxRows, HazeMap, RemoveHaze, Output, nullptr};

} // namespace

const Ops &ScalarOps() { return kScalar; }

} // namespace qbi
