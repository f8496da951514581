// The 16-pixel stage set (SSE4.1 and SSSE3). Built on its own with
// -msse4.1; it runs only where the processor has both, and every float
// operation happens in the same order as in the plain set.
#include "defog.h"

#include <smmintrin.h>

#include <algorithm>

namespace qbi {
namespace {

// Sixteen bytes as four vectors of 32-bit integers.
struct Wide {
    // v[0] holds pixels 0 to 3 and v[3] pixels 12 to 15. Widen and Narrow both depend on this
    // order.
    __m128i v[4];
};

// Interleaving with zero bytes extends without sign, so 255 stays 255 and does not become -1.
inline Wide Widen(__m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
    const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
    return {{_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
             _mm_unpackhi_epi16(hi, zero)}};
}

// Four vectors of 32-bit integers back to sixteen bytes, limited to 0 to 255
// (anything below 0, INT_MIN from a failed conversion included, gives 0).
inline __m128i Narrow(const Wide &w)
{
    // Saturating twice equals one clamp: 70000 becomes 32767 in the signed step and 255 in the
    // unsigned one, while -5 passes the first step and ends at 0.
    return _mm_packus_epi16(_mm_packs_epi32(w.v[0], w.v[1]), _mm_packs_epi32(w.v[2], w.v[3]));
}

// Adds the two 64-bit halves that the _mm_sad_epu8 accumulators keep apart.
inline uint64_t SumBytes(__m128i acc64)
{
    return static_cast<uint64_t>(_mm_cvtsi128_si64(acc64)) +
           static_cast<uint64_t>(_mm_extract_epi64(acc64, 1));
}

// Uses the same integer formulas as the plain set, sixteen pixels per step. The width must be a
// multiple of 16 and the planes 16-byte aligned, because the stores are aligned and there is no
// loop for leftover pixels.
ConvertSums Convert(const Planes &p, const Input &in)
{
    const __m128i c16 = _mm_set1_epi32(16), c128 = _mm_set1_epi32(128);
    const __m128i c74 = _mm_set1_epi32(74), c129 = _mm_set1_epi32(129), c25 = _mm_set1_epi32(25);
    const __m128i c52 = _mm_set1_epi32(52), c102 = _mm_set1_epi32(102);
    const __m128i zero = _mm_setzero_si128();
    __m128i sumM = zero;
    __m128i hmax = zero;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t *ys = in.y + y * in.yStride;
        const uint8_t *us = in.u + (y / 2) * in.uvStride;
        const uint8_t *vs = in.v + (y / 2) * in.uvStride;
        const size_t row = static_cast<size_t>(y) * p.width;
        for (int x = 0; x < p.width; x += 16) {
            // The input pointers and strides come from outside, so they are loaded without an
            // alignment demand.
            const __m128i yb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ys + x));
            // Sixteen pixels need eight chroma samples. Loading just 8 bytes keeps the last block
            // of a row inside its width / 2 samples.
            const __m128i ub8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(us + x / 2));
            const __m128i vb8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(vs + x / 2));
            const Wide Y = Widen(yb);
            // Interleaving the samples with themselves gives u0 u0 u1 u1 and so on, which is the
            // us[x / 2] lookup of the plain set.
            const Wide U = Widen(_mm_unpacklo_epi8(ub8, ub8));
            const Wide V = Widen(_mm_unpacklo_epi8(vb8, vb8));
            Wide B, G, R;
            for (int i = 0; i < 4; ++i) {
                const __m128i yy = _mm_mullo_epi32(c74, _mm_sub_epi32(Y.v[i], c16));
                const __m128i u = _mm_sub_epi32(U.v[i], c128);
                const __m128i v = _mm_sub_epi32(V.v[i], c128);
                // The arithmetic shift rounds negative values down, as >> does in the plain set; a
                // logical shift would turn them into large positive ones.
                B.v[i] = _mm_srai_epi32(_mm_add_epi32(yy, _mm_mullo_epi32(c129, u)), 6);
                G.v[i] = _mm_srai_epi32(
                    _mm_sub_epi32(_mm_sub_epi32(yy, _mm_mullo_epi32(c25, u)), _mm_mullo_epi32(c52, v)), 6);
                R.v[i] = _mm_srai_epi32(_mm_add_epi32(yy, _mm_mullo_epi32(c102, v)), 6);
            }
            const __m128i b = Narrow(B), g = Narrow(G), r = Narrow(R);
            const __m128i m = _mm_min_epu8(r, _mm_min_epu8(g, b));
            _mm_store_si128(reinterpret_cast<__m128i *>(p.B + row + x), b);
            _mm_store_si128(reinterpret_cast<__m128i *>(p.G + row + x), g);
            _mm_store_si128(reinterpret_cast<__m128i *>(p.R + row + x), r);
            _mm_store_si128(reinterpret_cast<__m128i *>(p.M + row + x), m);
            // The sum of absolute differences from zero adds eight bytes into each 64-bit half, at
            // most 2040 per step, so large frames do not overflow the total.
            sumM = _mm_add_epi64(sumM, _mm_sad_epu8(m, zero));
            hmax = _mm_max_epu8(hmax, _mm_max_epu8(r, _mm_max_epu8(g, b)));
        }
    }
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), hmax);
    ConvertSums sums;
    sums.sumM = SumBytes(sumM);
    // hmax kept one maximum per byte position, so the sixteen candidates still have to be reduced
    // to one.
    sums.hmax = *std::max_element(lanes, lanes + 16);
    return sums;
}

// Handles row 0 in the same loop by adding zero instead of a row above. Source and prefix must
// both be 16-byte aligned, with a width that is a multiple of 16.
void BoxColumns(const uint8_t *src, int32_t *prefix, int width, int height)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (int x = 0; x < width; x += 16) {
            const Wide w = Widen(_mm_load_si128(reinterpret_cast<const __m128i *>(src + row + x)));
            for (int i = 0; i < 4; ++i) {
                __m128i *out = reinterpret_cast<__m128i *>(prefix + row + x + 4 * i);
                // The test on y keeps row 0 from reading before the start of prefix.
                const __m128i above =
                    y > 0 ? _mm_load_si128(reinterpret_cast<const __m128i *>(prefix + row - width + x + 4 * i))
                          : zero;
                _mm_store_si128(out, _mm_add_epi32(above, w.v[i]));
            }
        }
    }
}

// The test for a missing lower row is made once per row, outside the pixel loop. Rows cut at the
// top are then a plain copy of the prefix row.
void BoxWindowY(const int32_t *prefix, int32_t *dst, int width, int height, int r)
{
    for (int y = 0; y < height; ++y) {
        const int32_t *hi = prefix + static_cast<size_t>(std::min(height - 1, y + r)) * width;
        int32_t *out = dst + static_cast<size_t>(y) * width;
        if (y - r - 1 < 0) {
            for (int x = 0; x < width; x += 4)
                _mm_store_si128(reinterpret_cast<__m128i *>(out + x),
                                _mm_load_si128(reinterpret_cast<const __m128i *>(hi + x)));
            continue;
        }
        const int32_t *lo = prefix + static_cast<size_t>(y - r - 1) * width;
        for (int x = 0; x < width; x += 4)
            _mm_store_si128(reinterpret_cast<__m128i *>(out + x),
                            _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(hi + x)),
                                          _mm_load_si128(reinterpret_cast<const __m128i *>(lo + x))));
    }
}

// Works in place like the plain version: the whole running sum of a row is in rowScratch before
// the first window sum overwrites row.
void BoxRows(int32_t *dst, int32_t *rowScratch, int width, int height, int r)
{
    for (int y = 0; y < height; ++y) {
        int32_t *row = dst + static_cast<size_t>(y) * width;
        // Running sum along the row, four at a time: an in-register prefix sum
        // plus the carry of everything before.
        __m128i carry = _mm_setzero_si128();
        for (int x = 0; x < width; x += 4) {
            __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(row + x));
            // Each step adds a shifted copy of the vector to itself. From 1, 2, 3, 4 the first
            // gives 1, 3, 5, 7 and the second 1, 3, 6, 10, the prefix sum of the four.
            v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
            v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
            v = _mm_add_epi32(v, carry);
            _mm_store_si128(reinterpret_cast<__m128i *>(rowScratch + x), v);
            // Copies the top lane, the total up to x + 3, into all four lanes, because the next
            // four sums each need it added.
            carry = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
        }
        // Window sums: the edges where the window is cut one by one, the
        // middle four at a time.
        const int first = r + 1;               // first x with x - r - 1 >= 0
        const int last = width - 1 - r;        // last x with x + r <= width - 1
        int x = 0;
        // Here the window starts at the row's left edge, so nothing is subtracted. The limit to
        // width covers rows shorter than r + 1.
        for (; x < std::min(first, width); ++x)
            row[x] = rowScratch[std::min(width - 1, x + r)];
        // With width 32 and r = 7, first is 8 and last is 24, so this loop covers x = 8 to 23 and
        // the next one 24 to 31. In rows too narrow for a full window it does not run.
        for (; x + 3 <= last; x += 4) {
            // The offsets x + r and x - r - 1 need not be multiples of 4, nor does x itself, which
            // starts at r + 1. Loads and the store are therefore unaligned.
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rowScratch + x + r));
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rowScratch + x - r - 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_sub_epi32(hi, lo));
        }
        // x is at least first here, so x - r - 1 is not negative; just the right edge needs
        // limiting.
        for (; x < width; ++x)
            row[x] = rowScratch[std::min(width - 1, x + r)] - rowScratch[x - r - 1];
    }
}

// Walks the plane as one run, which works because rows follow each other without padding. The
// pixel count must be a multiple of 16, and N must have no zero entry.
float HazeMap(const Planes &p, float k)
{
    const __m128 kv = _mm_set1_ps(k);
    __m128 maxMean = _mm_setzero_ps();
    const size_t count = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < count; i += 16) {
        const Wide m = Widen(_mm_load_si128(reinterpret_cast<const __m128i *>(p.M + i)));
        Wide l;
        for (int q = 0; q < 4; ++q) {
            const __m128 s = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(p.S + i + 4 * q)));
            const __m128 n = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(p.N + i + 4 * q)));
            const __m128 mean = _mm_div_ps(s, n);
            maxMean = _mm_max_ps(maxMean, mean);
            // Truncates toward zero like the cast in the plain set: 38.9 gives 38. The rounding
            // conversion would give 39 and break the byte equality.
            l.v[q] = _mm_min_epi32(m.v[q], _mm_cvttps_epi32(_mm_mul_ps(kv, mean)));
        }
        _mm_store_si128(reinterpret_cast<__m128i *>(p.L + i), Narrow(l));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, maxMean);
    // Each lane saw a quarter of the pixels. A maximum does not depend on order, so folding the
    // lanes gives the same value as the plain loop.
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// Divides without a branch and clears the lanes with a zero denominator afterwards. L is read and
// stays unchanged, while B, G and R are replaced by the result.
void RemoveHaze(const Planes &p, float A, uint64_t sums[3])
{
    uint8_t *planes[3] = {p.B, p.G, p.R};
    const __m128 av = _mm_set1_ps(A);
    const __m128 zerof = _mm_setzero_ps();
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[3] = {zero, zero, zero};
    const size_t count = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < count; i += 16) {
        const Wide l = Widen(_mm_load_si128(reinterpret_cast<const __m128i *>(p.L + i)));
        __m128 ratio[4];
        __m128 live[4];
        for (int q = 0; q < 4; ++q) {
            const __m128 den = _mm_sub_ps(av, _mm_cvtepi32_ps(l.v[q]));
            // A lane is all ones where the denominator is nonzero and all zeros elsewhere, so it
            // can serve as a bit mask on the integer result.
            live[q] = _mm_cmpneq_ps(den, zerof);
            ratio[q] = _mm_div_ps(av, den);
        }
        // The ratio depends on A and L alone, so the three channels share it. Dividing first and
        // multiplying second is also the plain set's order, and another order could round
        // differently.
        for (int c = 0; c < 3; ++c) {
            const Wide ch = Widen(_mm_load_si128(reinterpret_cast<const __m128i *>(planes[c] + i)));
            Wide j;
            for (int q = 0; q < 4; ++q) {
                const __m128 diff = _mm_cvtepi32_ps(_mm_sub_epi32(ch.v[q], l.v[q]));
                const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(diff, ratio[q]));
                // Where the denominator was 0 the ratio is infinite or not a number; the mask
                // makes the result 0, as the plain branch does.
                j.v[q] = _mm_and_si128(t, _mm_castps_si128(live[q]));
            }
            const __m128i out = Narrow(j);
            _mm_store_si128(reinterpret_cast<__m128i *>(planes[c] + i), out);
            // Sums the limited bytes, not the raw products, since the plain set also adds values
            // after the clamp.
            acc[c] = _mm_add_epi64(acc[c], _mm_sad_epu8(out, zero));
        }
    }
    for (int c = 0; c < 3; ++c)
        sums[c] += SumBytes(acc[c]);
}

// Contrast of eight 16-bit values: (13 J - 2 mean) / 10 limited to 0..255.
// A negative numerator ends at 0 either way; for 0 to 3315 the multiply by
// 6554 and shift by 16 is exactly the division by 10.
inline __m128i Contrast8(__m128i j16, __m128i twoMean)
{
    // Stays within 16 bits: the largest product is 13 * 255 = 3315, and the smallest difference is
    // 0 - 510.
    __m128i n = _mm_sub_epi16(_mm_mullo_epi16(j16, _mm_set1_epi16(13)), twoMean);
    // Must come before the unsigned multiply, which would read -10 as 65526 and end at 255 instead
    // of 0.
    n = _mm_max_epi16(n, _mm_setzero_si128());
    return _mm_min_epi16(_mm_mulhi_epu16(n, _mm_set1_epi16(6554)), _mm_set1_epi16(255));
}

struct Contrasted {
    __m128i lo; // pixels 0-7, 16 bits each
    __m128i hi; // pixels 8-15
};

// Keeps the results at 16 bits because Luma8 and BlockSums feed them to _mm_madd_epi16. src must
// be 16-byte aligned.
inline Contrasted ContrastRow(const uint8_t *src, __m128i twoMean)
{
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i zero = _mm_setzero_si128();
    return {Contrast8(_mm_unpacklo_epi8(bytes, zero), twoMean), Contrast8(_mm_unpackhi_epi8(bytes, zero), twoMean)};
}

// Y of eight pixels from their contrasted B, G, R (16 bits each).
inline __m128i Luma8(__m128i b, __m128i g, __m128i r)
{
    const __m128i bgCoef = _mm_setr_epi16(803, 4129, 803, 4129, 803, 4129, 803, 4129);
    // Pairs red with a constant 1, so one multiply-add yields 2105 * r + 4096, the second part
    // being the rounding term.
    const __m128i rOneCoef = _mm_setr_epi16(2105, 4096, 2105, 4096, 2105, 4096, 2105, 4096);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i c16 = _mm_set1_epi32(16);
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b, g), bgCoef),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(r, one), rOneCoef));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b, g), bgCoef),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(r, one), rOneCoef));
    // The final limit to 0 to 255 is left to the caller's _mm_packus_epi16.
    return _mm_packs_epi32(_mm_add_epi32(_mm_srai_epi32(lo, 13), c16),
                           _mm_add_epi32(_mm_srai_epi32(hi, 13), c16));
}

// Sums of horizontal pairs of two rows: four 2 x 2 block sums per eight pixels.
inline __m128i BlockSums(__m128i top, __m128i bottom)
{
    // Multiplying by 1 and adding neighbours turns eight values into four pair sums. Two rows
    // together reach at most 4 * 255 = 1020.
    const __m128i one = _mm_set1_epi16(1);
    return _mm_add_epi32(_mm_madd_epi16(top, one), _mm_madd_epi16(bottom, one));
}

// The factors belong to the arguments by position. Output passes blue first for U and red first
// for V, so sums and factors must be reordered together.
inline __m128i Chroma4(__m128i s1, __m128i s2, __m128i s3, int c1, int c2, int c3)
{
    const __m128i v = _mm_add_epi32(
        _mm_add_epi32(_mm_mullo_epi32(s1, _mm_set1_epi32(c1)), _mm_mullo_epi32(s2, _mm_set1_epi32(c2))),
        _mm_add_epi32(_mm_mullo_epi32(s3, _mm_set1_epi32(c3)), _mm_set1_epi32(16384)));
    return _mm_add_epi32(_mm_srai_epi32(v, 15), _mm_set1_epi32(128));
}

// Takes two rows at a time so that each 2 x 2 chroma block is complete in one step. The height
// must be even, or the bottom row would lie past the planes.
void Output(const Planes &p, const int means[3])
{
    const int w = p.width;
    // Twice a mean is at most 510 and fits 16 bits.
    const __m128i twoMean[3] = {_mm_set1_epi16(static_cast<int16_t>(2 * means[0])),
                                _mm_set1_epi16(static_cast<int16_t>(2 * means[1])),
                                _mm_set1_epi16(static_cast<int16_t>(2 * means[2]))};
    const int cw = w / 2;
    for (int y = 0; y < p.height; y += 2) {
        const size_t top = static_cast<size_t>(y) * w;
        const size_t bottom = top + w;
        for (int x = 0; x < w; x += 16) {
            const Contrasted b0 = ContrastRow(p.B + top + x, twoMean[0]);
            const Contrasted g0 = ContrastRow(p.G + top + x, twoMean[1]);
            const Contrasted r0 = ContrastRow(p.R + top + x, twoMean[2]);
            const Contrasted b1 = ContrastRow(p.B + bottom + x, twoMean[0]);
            const Contrasted g1 = ContrastRow(p.G + bottom + x, twoMean[1]);
            const Contrasted r1 = ContrastRow(p.R + bottom + x, twoMean[2]);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p.outY + top + x),
                             _mm_packus_epi16(Luma8(b0.lo, g0.lo, r0.lo), Luma8(b0.hi, g0.hi, r0.hi)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p.outY + bottom + x),
                             _mm_packus_epi16(Luma8(b1.lo, g1.lo, r1.lo), Luma8(b1.hi, g1.hi, r1.hi)));

            const __m128i sbLo = BlockSums(b0.lo, b1.lo), sbHi = BlockSums(b0.hi, b1.hi);
            const __m128i sgLo = BlockSums(g0.lo, g1.lo), sgHi = BlockSums(g0.hi, g1.hi);
            const __m128i srLo = BlockSums(r0.lo, r1.lo), srHi = BlockSums(r0.hi, r1.hi);
            const __m128i u = _mm_packs_epi32(Chroma4(sbLo, sgLo, srLo, 3596, -2384, -1212),
                                              Chroma4(sbHi, sgHi, srHi, 3596, -2384, -1212));
            const __m128i v = _mm_packs_epi32(Chroma4(srLo, sgLo, sbLo, 3596, -3015, -582),
                                              Chroma4(srHi, sgHi, sbHi, 3596, -3015, -582));
            const size_t o = static_cast<size_t>(y / 2) * cw + x / 2;
            // Eight chroma bytes per sixteen pixels. This store has no alignment demand, which
            // matters at width 48, where chroma rows start 24 bytes apart.
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p.outU + o), _mm_packus_epi16(u, u));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p.outV + o), _mm_packus_epi16(v, v));
        }
    }
}

const Ops kVector = {"sse4.1", Convert, BoxColumns, BoxWindowY, BoxRows, HazeMap, RemoveHaze, Output, nullptr};

} // namespace

// Hands out the table without asking the processor; without SSE4.1 the functions behind it would
// stop on an illegal instruction, so the caller has to check first.
const Ops &VectorOpsUnchecked() { return kVector; }

} // namespace qbi
