// The per-frame driver shared by both stage sets, and the figures it needs.
#include "defog.h"
#include "vkos/vkos_console.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace qbi {

namespace {
// One total for all handles; atomic because different handles may allocate on different threads.
std::atomic<uint64_t> g_allocated{0};

// Monotonic clock, so a change of the system time cannot distort an elapsed time.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

uint64_t AllocatedBytes() { return g_allocated.load(); }
void CountAllocation(uint64_t bytes) { g_allocated += bytes; }

Timer::Timer() : start_(NowNs()) {}

// Leaves the start untouched, so a second print counts from construction again.
void Timer::print(const char *label) const
{
    vkos_console_printf(1, "%s %.2f ms\n", label, static_cast<double>(NowNs() - start_) / 1e6);
}

// The mean dark channel scaled to 0..1, times strength. A mean of 102 at 1.3 gives 0.4 * 1.3 =
// 0.52; a mean of 204 would give 1.04 and is held at 0.9, so haze stays below the window mean it
// is taken from.
float HazeLevel(uint64_t sumM, int width, int height, float strength)
{
    const float pixels = static_cast<float>(static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    const float m = static_cast<float>(sumM) / pixels / 255.0f;
    return std::min(m * strength, 0.9f);
}

// For example, 200 and 255 give 227.5.
float Airlight(int mmax, int hmax)
{
    // Keeps its half: A is compared with whole-number haze levels.
    return static_cast<float>(mmax + hmax) / 2.0f;
}

Planes LayOut(uint8_t *const buffers[4], int width, int height)
{
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    Planes p;
    p.width = width;
    p.height = height;
    p.B = buffers[0];
    p.G = p.B + plane;
    p.R = p.G + plane;
    p.M = p.R + plane;
    p.N = reinterpret_cast<int32_t *>(buffers[1]);
    // Shares memory with L, so box filtering must be finished before hazeMap writes L.
    p.scratch = reinterpret_cast<int32_t *>(buffers[2]);
    p.L = buffers[2];
    // Shares memory with the output frame: the next frame's window sums overwrite the picture
    // handed out before.
    p.S = reinterpret_cast<int32_t *>(buffers[3]);
    p.outY = buffers[3];
    p.outU = p.outY + plane;
    p.outV = p.outU + plane / 4;
    return p;
}

// Summing ones counts the pixels of each window that lie inside the picture: 15 * 15 = 225 in the
// interior, 8 * 8 = 64 in a corner. Overwrites M and scratch, so it runs before a frame is
// converted.
void ComputeCounts(const Ops &ops, const Planes &p)
{
    std::memset(p.M, 1, static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    BoxFilter(ops, p.M, p.N, p.scratch, p.width, p.height);
}

void BoxFilter(const Ops &ops, const uint8_t *src, int32_t *dst, int32_t *scratch, int width,
               int height)
{
    Timer whole;
    Timer stage;
    if (ops.boxColumnWindows != nullptr) {
        // One pass down the columns: its time goes on the first line and the
        // second, kept for whoever reads these lines, has nothing left to do.
        ops.boxColumnWindows(src, dst, width, height, kRadius);
        stage.print("boxfilter1_sse");
        Timer().print("cumulative sum over X1 axis");
    } else {
        ops.boxColumns(src, scratch, width, height);
        stage.print("boxfilter1_sse");
        Timer stage2;
        ops.boxWindowY(scratch, dst, width, height, kRadius);
        stage2.print("cumulative sum over X1 axis");
    }
    Timer stage3;
    // Works in place on the column sums in dst; scratch no longer holds anything needed and serves
    // as row storage.
    ops.boxRows(dst, scratch, width, height, kRadius);
    stage3.print("cumulative sum over X axis");
    whole.print("boxfilter_sse");
}

void Process(const Ops &ops, const Planes &p, const Input &in, float strength, float *kOut,
             float *aOut)
{
    Timer total;
    const ConvertSums sums = ops.convert(p, in);
    BoxFilter(ops, p.M, p.S, p.scratch, p.width, p.height);

    const float k = HazeLevel(sums.sumM, p.width, p.height, strength);
    // Must come before output, which overwrites S.
    const float maxMean = ops.hazeMap(p, k);
    // The cast drops the fraction of the largest window mean: 180.7 counts as 180.
    const float A = Airlight(static_cast<int>(maxMean), sums.hmax);

    // removeHaze adds to these, so they must start at zero.
    uint64_t channel[3] = {0, 0, 0};
    ops.removeHaze(p, A, channel);
    const uint64_t pixels = static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height);
    // Whole-number means of the dehazed channels, rounded down; the contrast step is centred on
    // them.
    const int means[3] = {static_cast<int>(channel[0] / pixels), static_cast<int>(channel[1] / pixels),
                          static_cast<int>(channel[2] / pixels)};
    ops.output(p, means);
    total.print("defog_sse total cost");
    if (kOut != nullptr)
        *kOut = k;
    if (aOut != nullptr)
        *aOut = A;
}

// Defined with the vector stages; only called once the processor is known
// to have what they use.
const Ops &VectorOpsUnchecked();

const Ops *VectorOps()
{
    static const bool supported = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    return supported ? &VectorOpsUnchecked() : nullptr;
}

// Defined with the 32-pixel stages: the 16-pixel set with those replaced.
Ops Avx2OpsOver(const Ops &sse);

const Ops *Avx2Ops()
{
    static const Ops *const ops = [] {
        const Ops *sse = VectorOps();
        if (sse == nullptr || !__builtin_cpu_supports("avx2"))
            return static_cast<const Ops *>(nullptr);
        // Built only after both processor checks pass; static, so the returned pointer stays
        // valid.
        static const Ops avx2 = Avx2OpsOver(*sse);
        return &avx2;
    }();
    return ops;
}

const Ops &BestOps()
{
    if (const Ops *avx2 = Avx2Ops())
        return *avx2;
    const Ops *vector = VectorOps();
    return vector != nullptr ? *vector : ScalarOps();
}

} // namespace qbi
