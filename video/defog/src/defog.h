// Insides of the defog filter: the planes a handle owns, the stages of one
// frame, and the three sets of stage implementations (plain, 16 pixels and
// 32 pixels at a time). All sets do the same arithmetic in the same order, so
// they give the same bytes; the driver and the per-frame figures are shared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbi {

constexpr int kRadius = 7;

// The handle's working planes; every row is `width` elements long.
struct Planes {
    int width = 0;
    int height = 0;
    uint8_t *B = nullptr; // buffer 1: B, G, R and the dark channel M
    uint8_t *G = nullptr;
    uint8_t *R = nullptr;
    uint8_t *M = nullptr;
    int32_t *N = nullptr;       // buffer 2: window counts
    int32_t *scratch = nullptr; // buffer 3: box-filter scratch, later the haze map L
    uint8_t *L = nullptr;
    int32_t *S = nullptr; // buffer 4: window sums of M, later the output frame
    uint8_t *outY = nullptr;
    uint8_t *outU = nullptr;
    uint8_t *outV = nullptr;
};

struct Input {
    const uint8_t *y;
    const uint8_t *u;
    const uint8_t *v;
    ptrdiff_t yStride;
    ptrdiff_t uvStride;
};

struct ConvertSums {
    uint64_t sumM = 0;
    int hmax = 0;
};

// One implementation of every per-pixel stage.
struct Ops {
    const char *name;
    // Step 2: colour conversion into B, G, R and M.
    ConvertSums (*convert)(const Planes &, const Input &);
    // Step 3 in three stages: running sums of a byte plane down the columns
    // into `prefix`; column window sums into `dst`; window sums along rows.
    void (*boxColumns)(const uint8_t *src, int32_t *prefix, int width, int height);
    void (*boxWindowY)(const int32_t *prefix, int32_t *dst, int width, int height, int r);
    void (*boxRows)(int32_t *dst, int32_t *rowScratch, int width, int height, int r);
    // Step 5: L from M, S, N and k; gives the largest window mean.
    float (*hazeMap)(const Planes &, float k);
    // Step 7: J over B, G and R in place; adds each channel's sum to sums[].
    void (*removeHaze)(const Planes &, float A, uint64_t sums[3]);
    // Steps 9 and 10: contrast from the channel means, then YUV 4:2:0 out.
    void (*output)(const Planes &, const int means[3]);
    // Optional: the first two step-3 stages in one pass, the window sums down
    // the columns of `src` straight into `dst` (each row from the one above
    // plus the row entering the window minus the row leaving it), without the
    // full-frame running sums. The same integers; nullptr where a set has none.
    void (*boxColumnWindows)(const uint8_t *src, int32_t *dst, int width, int height, int r);
};

const Ops &ScalarOps();
// The 16-pixel set, or nullptr when the processor lacks an instruction set it
// uses (SSE4.1 and SSSE3).
const Ops *VectorOps();
// The 32-pixel set (AVX2 on top of the 16-pixel one), or nullptr when the
// processor lacks AVX2 or what the 16-pixel set uses.
const Ops *Avx2Ops();
// The set a new handle uses: the widest one that can run.
const Ops &BestOps();

// Both divisions per pixel (S / N and A / (A - L)) go through this one IEEE
// single-precision division; the vector set uses _mm_div_ps, which gives the
// same bits lane by lane.
inline float Divide(float a, float b) { return a / b; }

// Per-frame figures shared by both sets.
float HazeLevel(uint64_t sumM, int width, int height, float strength); // k
float Airlight(int mmax, int hmax);                                     // A

// The planes inside the four buffers of 4 * width * height bytes each, and
// the window counts N computed once for that size.
Planes LayOut(uint8_t *const buffers[4], int width, int height);
void ComputeCounts(const Ops &ops, const Planes &planes);

// Step 3 with its timing lines: window sums of `src` into `dst`.
void BoxFilter(const Ops &ops, const uint8_t *src, int32_t *dst, int32_t *scratch,
               int width, int height);
// Steps 2 to 10 with the timing lines; `k` and `A` are handed back for tests.
void Process(const Ops &ops, const Planes &planes, const Input &in, float strength,
             float *kOut = nullptr, float *aOut = nullptr);

// Every byte the library has ever allocated (never lowered).
uint64_t AllocatedBytes();
void CountAllocation(uint64_t bytes);

// Elapsed-time lines "%s %.2f ms\n".
class Timer {
public:
    Timer();
    void print(const char *label) const;

private:
    int64_t start_;
};

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

} // namespace qbi
