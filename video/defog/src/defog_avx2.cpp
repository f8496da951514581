// The 32-pixel stage set (AVX2) for the per-pixel stages and the column sums;
// the running sums along rows stay with the 16-pixel set. Built on its own
// with -mavx2 and run only where the processor has AVX2: nothing here may be
// an inline function or template shared with other files (std::min and
// friends included), or the linker could keep this file's AVX2 copy for
// everyone. Every float operation happens in the same order as in the plain
// set, so both give the same bytes.
//
// Rows are a multiple of 16 pixels and at least 32: a row whose width is not
// a multiple of 32 ends with one block of 32 that overlaps the one before it.
// Stages that only write planes simply redo the overlap; the conversion keeps
// it out of the dark-channel sum.
#include "defog.h"

#include <immintrin.h>

namespace qbi {
namespace {

struct Wide {
    __m256i v[4]; // pixels 0-7, 8-15, 16-23, 24-31 as 32-bit integers
};

// Thirty-two bytes at p as four vectors of eight 32-bit integers.
inline Wide Widen(const uint8_t *p)
{
    return {{_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))),
             _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8))),
             _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 16))),
             _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 24)))}};
}

// Sixteen chroma bytes at p, each doubled, as the 32 pixels they cover.
inline Wide WidenDoubled(const uint8_t *p)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i lo = _mm_unpacklo_epi8(c, c);
    const __m128i hi = _mm_unpackhi_epi8(c, c);
    return {{_mm256_cvtepu8_epi32(lo), _mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)), _mm256_cvtepu8_epi32(hi),
             _mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8))}};
}

// Four vectors of 32-bit integers back to 32 bytes in pixel order, limited to
// 0 to 255 (anything below 0, INT_MIN from a failed conversion included,
// gives 0). The packs work within 128-bit halves; the permute puts the
// groups of four back in order.
inline __m256i Narrow(const Wide &w)
{
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packs_epi32(w.v[0], w.v[1]), _mm256_packs_epi32(w.v[2], w.v[3]));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

inline uint64_t SumQuads(__m256i acc64)
{
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), acc64);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

inline int LastBlock(int width, int x) { return x + 32 <= width ? x : width - 32; }

ConvertSums Convert(const Planes &p, const Input &in)
{
    const __m256i c16 = _mm256_set1_epi32(16), c128 = _mm256_set1_epi32(128);
    const __m256i c74 = _mm256_set1_epi32(74), c129 = _mm256_set1_epi32(129), c25 = _mm256_set1_epi32(25);
    const __m256i c52 = _mm256_set1_epi32(52), c102 = _mm256_set1_epi32(102);
    const __m256i zero = _mm256_setzero_si256();
    // The overlapping last block counts only its upper 16 pixels.
    const __m256i upperHalf = _mm256_setr_epi64x(0, 0, -1, -1);
    const __m256i all = _mm256_set1_epi8(-1);
    __m256i sumM = zero;
    __m256i hmax = zero;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t *ys = in.y + y * in.yStride;
        const uint8_t *us = in.u + (y / 2) * in.uvStride;
        const uint8_t *vs = in.v + (y / 2) * in.uvStride;
        const size_t row = static_cast<size_t>(y) * p.width;
        for (int next = 0; next < p.width; next += 32) {
            const int x = LastBlock(p.width, next);
            const __m256i counted = x == next ? all : upperHalf;
            const Wide Y = Widen(ys + x);
            const Wide U = WidenDoubled(us + x / 2);
            const Wide V = WidenDoubled(vs + x / 2);
            Wide B, G, R;
            for (int i = 0; i < 4; ++i) {
                const __m256i yy = _mm256_mullo_epi32(c74, _mm256_sub_epi32(Y.v[i], c16));
                const __m256i u = _mm256_sub_epi32(U.v[i], c128);
                const __m256i v = _mm256_sub_epi32(V.v[i], c128);
                B.v[i] = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(c129, u)), 6);
                G.v[i] = _mm256_srai_epi32(
                    _mm256_sub_epi32(_mm256_sub_epi32(yy, _mm256_mullo_epi32(c25, u)), _mm256_mullo_epi32(c52, v)),
                    6);
                R.v[i] = _mm256_srai_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(c102, v)), 6);
            }
            const __m256i b = Narrow(B), g = Narrow(G), r = Narrow(R);
            const __m256i m = _mm256_min_epu8(r, _mm256_min_epu8(g, b));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.B + row + x), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.G + row + x), g);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.R + row + x), r);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.M + row + x), m);
            sumM = _mm256_add_epi64(sumM, _mm256_sad_epu8(_mm256_and_si256(m, counted), zero));
            hmax = _mm256_max_epu8(hmax, _mm256_max_epu8(r, _mm256_max_epu8(g, b)));
        }
    }
    alignas(32) uint8_t lanes[32];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), hmax);
    ConvertSums sums;
    sums.sumM = SumQuads(sumM);
    int top = 0;
    for (uint8_t lane : lanes)
        top = lane > top ? lane : top;
    sums.hmax = top;
    return sums;
}

void BoxColumns(const uint8_t *src, int32_t *prefix, int width, int height)
{
    for (int x = 0; x < width; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(prefix + x),
                            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + x))));
    for (int y = 1; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (int x = 0; x < width; x += 8) {
            const __m256i above = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(prefix + row - width + x));
            const __m256i here =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + row + x)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(prefix + row + x), _mm256_add_epi32(above, here));
        }
    }
}

void BoxWindowY(const int32_t *prefix, int32_t *dst, int width, int height, int r)
{
    for (int y = 0; y < height; ++y) {
        const int top = y + r < height - 1 ? y + r : height - 1;
        const int32_t *hi = prefix + static_cast<size_t>(top) * width;
        int32_t *out = dst + static_cast<size_t>(y) * width;
        if (y - r - 1 < 0) {
            for (int x = 0; x < width; x += 8)
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(hi + x)));
            continue;
        }
        const int32_t *lo = prefix + static_cast<size_t>(y - r - 1) * width;
        for (int x = 0; x < width; x += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x),
                                _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(hi + x)),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lo + x))));
    }
}

inline __m256i Bytes8(const uint8_t *p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

// Column window sums row by row: row 0 sums rows 0 to r; every later row is
// the one above plus the row entering the window, minus the row leaving it.
// The rows above stay in cache, so the frame-sized running sums are never
// written and read back.
void BoxColumnWindows(const uint8_t *src, int32_t *dst, int width, int height, int r)
{
    const int first = r < height - 1 ? r : height - 1;
    for (int x = 0; x < width; x += 8) {
        __m256i acc = _mm256_setzero_si256();
        for (int y = 0; y <= first; ++y)
            acc = _mm256_add_epi32(acc, Bytes8(src + static_cast<size_t>(y) * width + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), acc);
    }
    for (int y = 1; y < height; ++y) {
        const int32_t *above = dst + static_cast<size_t>(y - 1) * width;
        int32_t *out = dst + static_cast<size_t>(y) * width;
        const uint8_t *entering = y + r < height ? src + static_cast<size_t>(y + r) * width : nullptr;
        const uint8_t *leaving = y - r - 1 >= 0 ? src + static_cast<size_t>(y - r - 1) * width : nullptr;
        for (int x = 0; x < width; x += 8) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(above + x));
            if (entering != nullptr)
                v = _mm256_add_epi32(v, Bytes8(entering + x));
            if (leaving != nullptr)
                v = _mm256_sub_epi32(v, Bytes8(leaving + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), v);
        }
    }
}

// The frame's pixel count is a multiple of 32 (width a multiple of 16,
// height even), so the flat stages need no tail.
float HazeMap(const Planes &p, float k)
{
    const __m256 kv = _mm256_set1_ps(k);
    __m256 maxMean = _mm256_setzero_ps();
    const size_t count = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < count; i += 32) {
        const Wide m = Widen(p.M + i);
        Wide l;
        for (int q = 0; q < 4; ++q) {
            const __m256 s =
                _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p.S + i + 8 * q)));
            const __m256 n =
                _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p.N + i + 8 * q)));
            const __m256 mean = _mm256_div_ps(s, n);
            maxMean = _mm256_max_ps(maxMean, mean);
            l.v[q] = _mm256_min_epi32(m.v[q], _mm256_cvttps_epi32(_mm256_mul_ps(kv, mean)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.L + i), Narrow(l));
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, maxMean);
    float top = lanes[0];
    for (float lane : lanes)
        top = lane > top ? lane : top;
    return top;
}

void RemoveHaze(const Planes &p, float A, uint64_t sums[3])
{
    uint8_t *planes[3] = {p.B, p.G, p.R};
    const __m256 av = _mm256_set1_ps(A);
    const __m256 zerof = _mm256_setzero_ps();
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc[3] = {zero, zero, zero};
    const size_t count = static_cast<size_t>(p.width) * p.height;
    for (size_t i = 0; i < count; i += 32) {
        const Wide l = Widen(p.L + i);
        __m256 ratio[4];
        __m256 live[4];
        for (int q = 0; q < 4; ++q) {
            const __m256 den = _mm256_sub_ps(av, _mm256_cvtepi32_ps(l.v[q]));
            live[q] = _mm256_cmp_ps(den, zerof, _CMP_NEQ_UQ);
            ratio[q] = _mm256_div_ps(av, den);
        }
        for (int c = 0; c < 3; ++c) {
            const Wide ch = Widen(planes[c] + i);
            Wide j;
            for (int q = 0; q < 4; ++q) {
                const __m256 diff = _mm256_cvtepi32_ps(_mm256_sub_epi32(ch.v[q], l.v[q]));
                const __m256i t = _mm256_cvttps_epi32(_mm256_mul_ps(diff, ratio[q]));
                j.v[q] = _mm256_and_si256(t, _mm256_castps_si256(live[q]));
            }
            const __m256i out = Narrow(j);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(planes[c] + i), out);
            acc[c] = _mm256_add_epi64(acc[c], _mm256_sad_epu8(out, zero));
        }
    }
    for (int c = 0; c < 3; ++c)
        sums[c] += SumQuads(acc[c]);
}

// Contrast of sixteen 16-bit values: (13 J - 2 mean) / 10 limited to 0..255.
// A negative numerator ends at 0 either way; for 0 to 3315 the multiply by
// 6554 and shift by 16 is exactly the division by 10.
inline __m256i Contrast16(__m256i j16, __m256i twoMean)
{
    __m256i n = _mm256_sub_epi16(_mm256_mullo_epi16(j16, _mm256_set1_epi16(13)), twoMean);
    n = _mm256_max_epi16(n, _mm256_setzero_si256());
    return _mm256_min_epi16(_mm256_mulhi_epu16(n, _mm256_set1_epi16(6554)), _mm256_set1_epi16(255));
}

// Within each 128-bit half: lo holds its pixels 0-7, hi its pixels 8-15.
struct Contrasted {
    __m256i lo;
    __m256i hi;
};

inline Contrasted ContrastRow(const uint8_t *src, __m256i twoMean)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src));
    const __m256i zero = _mm256_setzero_si256();
    return {Contrast16(_mm256_unpacklo_epi8(bytes, zero), twoMean),
            Contrast16(_mm256_unpackhi_epi8(bytes, zero), twoMean)};
}

inline __m256i Luma16(__m256i b, __m256i g, __m256i r)
{
    const __m256i bgCoef = _mm256_setr_epi16(803, 4129, 803, 4129, 803, 4129, 803, 4129, 803, 4129, 803, 4129,
                                             803, 4129, 803, 4129);
    const __m256i rOneCoef = _mm256_setr_epi16(2105, 4096, 2105, 4096, 2105, 4096, 2105, 4096, 2105, 4096, 2105,
                                               4096, 2105, 4096, 2105, 4096);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i c16 = _mm256_set1_epi32(16);
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b, g), bgCoef),
                                        _mm256_madd_epi16(_mm256_unpacklo_epi16(r, one), rOneCoef));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b, g), bgCoef),
                                        _mm256_madd_epi16(_mm256_unpackhi_epi16(r, one), rOneCoef));
    return _mm256_packs_epi32(_mm256_add_epi32(_mm256_srai_epi32(lo, 13), c16),
                              _mm256_add_epi32(_mm256_srai_epi32(hi, 13), c16));
}

inline __m256i BlockSums(__m256i top, __m256i bottom)
{
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_add_epi32(_mm256_madd_epi16(top, one), _mm256_madd_epi16(bottom, one));
}

inline __m256i Chroma8(__m256i s1, __m256i s2, __m256i s3, int c1, int c2, int c3)
{
    const __m256i v = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(s1, _mm256_set1_epi32(c1)), _mm256_mullo_epi32(s2, _mm256_set1_epi32(c2))),
        _mm256_add_epi32(_mm256_mullo_epi32(s3, _mm256_set1_epi32(c3)), _mm256_set1_epi32(16384)));
    return _mm256_add_epi32(_mm256_srai_epi32(v, 15), _mm256_set1_epi32(128));
}

// Sixteen chroma bytes: the packs leave eight in the low half of each
// 128-bit half.
inline void StoreChroma(uint8_t *dst, __m256i words)
{
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(bytes));
}

void Output(const Planes &p, const int means[3])
{
    const int w = p.width;
    const __m256i twoMean[3] = {_mm256_set1_epi16(static_cast<int16_t>(2 * means[0])),
                                _mm256_set1_epi16(static_cast<int16_t>(2 * means[1])),
                                _mm256_set1_epi16(static_cast<int16_t>(2 * means[2]))};
    const int cw = w / 2;
    for (int y = 0; y < p.height; y += 2) {
        const size_t top = static_cast<size_t>(y) * w;
        const size_t bottom = top + w;
        for (int next = 0; next < w; next += 32) {
            const int x = LastBlock(w, next);
            const Contrasted b0 = ContrastRow(p.B + top + x, twoMean[0]);
            const Contrasted g0 = ContrastRow(p.G + top + x, twoMean[1]);
            const Contrasted r0 = ContrastRow(p.R + top + x, twoMean[2]);
            const Contrasted b1 = ContrastRow(p.B + bottom + x, twoMean[0]);
            const Contrasted g1 = ContrastRow(p.G + bottom + x, twoMean[1]);
            const Contrasted r1 = ContrastRow(p.R + bottom + x, twoMean[2]);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.outY + top + x),
                                _mm256_packus_epi16(Luma16(b0.lo, g0.lo, r0.lo), Luma16(b0.hi, g0.hi, r0.hi)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.outY + bottom + x),
                                _mm256_packus_epi16(Luma16(b1.lo, g1.lo, r1.lo), Luma16(b1.hi, g1.hi, r1.hi)));

            const __m256i sbLo = BlockSums(b0.lo, b1.lo), sbHi = BlockSums(b0.hi, b1.hi);
            const __m256i sgLo = BlockSums(g0.lo, g1.lo), sgHi = BlockSums(g0.hi, g1.hi);
            const __m256i srLo = BlockSums(r0.lo, r1.lo), srHi = BlockSums(r0.hi, r1.hi);
            const __m256i u = _mm256_packs_epi32(Chroma8(sbLo, sgLo, srLo, 3596, -2384, -1212),
                                                 Chroma8(sbHi, sgHi, srHi, 3596, -2384, -1212));
            const __m256i v = _mm256_packs_epi32(Chroma8(srLo, sgLo, sbLo, 3596, -3015, -582),
                                                 Chroma8(srHi, sgHi, sbHi, 3596, -3015, -582));
            const size_t o = static_cast<size_t>(y / 2) * cw + x / 2;
            StoreChroma(p.outU + o, u);
            StoreChroma(p.outV + o, v);
        }
    }
}

} // namespace

// The set with the 16-pixel running sums along rows in it; made once the
// processor is known to have AVX2.
Ops Avx2OpsOver(const Ops &sse)
{
    Ops ops = sse;
    ops.name = "avx2";
    ops.convert = Convert;
    ops.boxColumns = BoxColumns;
    ops.boxWindowY = BoxWindowY;
    ops.hazeMap = HazeMap;
    ops.removeHaze = RemoveHaze;
    ops.output = Output;
    ops.boxColumnWindows = BoxColumnWindows;
    return ops;
}

} // namespace qbi
