/*
 * Tests the defog filter from three sides: through its C interface, stage by stage, and by
 * comparing vector stage sets with the plain one. Frame supplies the input planes, Workspace runs
 * a chosen stage set on buffers of its own, and Quiet captures what the filter prints. The
 * comparisons build on each other: ByHand recomputes the filter from its formulas and fixes what
 * the plain set must give, then ExpectPathsEqual holds the vector sets to the plain set. Stage
 * sets that the processor cannot run are left out or skipped.
 */
#include "QImageP/QImageP.h"
#include "defog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Chroma planes have half the width and half the height, so each holds a quarter of the samples.
// Rows are packed, with strides w and w / 2.
struct Frame {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> y, u, v;

    Frame(int width, int height) : w(width), h(height), y(size_t(width) * height), u(size_t(width) * height / 4),
                                   v(size_t(width) * height / 4) {}

    // The result points into this frame's vectors, so the frame must outlive it and must not be
    // resized meanwhile.
    QBI_Frame desc()
    {
        QBI_Frame f{};
        f.width = uint32_t(w);
        f.height = uint32_t(h);
        f.y_stride = w;
        f.u_stride = w / 2;
        f.v_stride = w / 2;
        f.y = y.data();
        f.u = u.data();
        f.v = v.data();
        return f;
    }
    // Same lifetime rule as desc(). One stride serves both chroma planes.
    qbi::Input input() const { return {y.data(), u.data(), v.data(), w, w / 2}; }
};

Frame Uniform(int w, int h, uint8_t Y, uint8_t U, uint8_t V)
{
    Frame f(w, h);
    std::fill(f.y.begin(), f.y.end(), Y);
    std::fill(f.u.begin(), f.u.end(), U);
    std::fill(f.v.begin(), f.v.end(), V);
    return f;
}

// Draws from the full byte range, including luma below 16 and above 235, so the conversion reaches
// its clamps. A fixed seed repeats the same frame on the same standard library.
Frame Random(int w, int h, unsigned seed)
{
    Frame f(w, h);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto *plane : {&f.y, &f.u, &f.v})
        for (auto &b : *plane)
            b = uint8_t(byte(gen));
    return f;
}

// Stdout carries timing lines for every stage; tests that do not read them
// keep them out of the test log.
struct Quiet {
    // GoogleTest allows one stdout capture at a time, so two Quiet objects must not be alive
    // together. That is why tests close its scope before building a Workspace, which makes its
    // own.
    Quiet() { testing::internal::CaptureStdout(); }
    ~Quiet() { stop(); }
    // Ends the capture and returns the text. A second call, such as the destructor's after an
    // explicit stop, returns an empty string.
    std::string stop()
    {
        if (!active)
            return {};
        active = false;
        // Pushes buffered printf output into the capture before it ends; otherwise it could show
        // up later in the test log.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    bool active = true;
};

// The four buffers a handle would own, laid out the same way, for driving
// one stage set directly.
struct Workspace {
    uint8_t *buffers[4] = {};
    qbi::Planes planes;

    Workspace(int w, int h, const qbi::Ops &ops)
    {
        // Four buffers of 4 * w * h bytes make the 16 * w * h that the allocation test expects of
        // a handle. The SSE set's aligned loads need the 16-byte alignment.
        for (auto &b : buffers)
            b = static_cast<uint8_t *>(std::aligned_alloc(16, size_t(w) * h * 4));
        planes = qbi::LayOut(buffers, w, h);
        Quiet q;
        // Fills the window counts N, which depend on the size alone. HazeMap divides by them, so
        // this has to happen before run().
        qbi::ComputeCounts(ops, planes);
    }
    ~Workspace()
    {
        for (auto *b : buffers)
            std::free(b);
    }

    struct Result {
        std::vector<uint8_t> y, u, v;
        float k = 0, A = 0;
    };
    // The frame must have the size given to the constructor. The planes are copied out because the
    // next run overwrites them.
    Result run(const qbi::Ops &ops, const Frame &f, float strength)
    {
        Result r;
        {
            Quiet q;
            qbi::Process(ops, planes, f.input(), strength, &r.k, &r.A);
        }
        const size_t n = size_t(f.w) * f.h;
        r.y.assign(planes.outY, planes.outY + n);
        r.u.assign(planes.outU, planes.outU + n / 4);
        r.v.assign(planes.outV, planes.outV + n / 4);
        return r;
    }
};

// The plain set comes first and is always present. VectorOps() returns null on processors that
// lack what it needs.
std::vector<const qbi::Ops *> AllOps()
{
    std::vector<const qbi::Ops *> ops{&qbi::ScalarOps()};
    if (qbi::VectorOps() != nullptr)
        ops.push_back(qbi::VectorOps());
    return ops;
}

// ---- the flat face ------------------------------------------------------------

struct SizeCase {
    // Becomes part of the test name, so it may hold letters, digits and underscores but no spaces.
    const char *name;
    int w, h;
    int result;
};

class DefogSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DefogSize, AcceptsOnlyTheRuledSizes)
{
    const SizeCase &c = GetParam();
    QBI_Handle h = QBI_Create();
    ASSERT_NE(h, nullptr);
    Frame f = Uniform(c.w, c.h, 120, 128, 128);
    QBI_Frame in = f.desc();
    QBI_Frame *out = nullptr;
    QBI_Params params{0, 1.3f};
    Quiet q;
    EXPECT_EQ(QBI_Do(h, &out, &in, &params), c.result);
    // Ends the capture here so that messages from the checks below reach the log.
    q.stop();
    if (c.result == 0) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->width, uint32_t(c.w));
        EXPECT_EQ(out->height, uint32_t(c.h));
        EXPECT_EQ(out->y_stride, c.w);
        EXPECT_EQ(out->u_stride, c.w / 2);
        EXPECT_EQ(out->v_stride, c.w / 2);
        // The output planes lie back to back: for 48 x 34, U starts 1632 bytes after Y, and V 408
        // bytes after U.
        EXPECT_EQ(out->u, out->y + size_t(c.w) * c.h);
        EXPECT_EQ(out->v, out->u + size_t(c.w) * c.h / 4);
    } else {
        // A refused size must leave the caller's pointer untouched.
        EXPECT_EQ(out, nullptr);
    }
    QBI_Release(h);
}

// 48 x 34 shows that a width need not be a multiple of 32, and that an even height is enough. The
// other rows break the width or the height rule while the other dimension stays valid.
INSTANTIATE_TEST_SUITE_P(Sizes, DefogSize,
                         ::testing::Values(SizeCase{"w32_h32", 32, 32, 0}, SizeCase{"w48_h34", 48, 34, 0},
                                           SizeCase{"width_not_multiple_of_16", 40, 32, -1}, SizeCase{"odd_width", 33, 32, -1},
                                           SizeCase{"width_below_32", 16, 32, -1},
                                           SizeCase{"odd_height", 32, 33, -1},
                                           SizeCase{"height_below_32", 32, 30, -1}),
                         [](const testing::TestParamInfo<SizeCase> &i) { return i.param.name; });

TEST(DefogApi, InitAgreesWithTheProcessor)
{
    // The expected value comes from the processor running the test, so the test holds with and
    // without SSE3.
    EXPECT_EQ(QBI_InitSDK(), __builtin_cpu_supports("sse3") ? 0 : -1);
    QBI_ReleaseSDK();
}

TEST(DefogApi, NullArgumentsFail)
{
    QBI_Handle h = QBI_Create();
    Frame f = Uniform(32, 32, 100, 128, 128);
    QBI_Frame in = f.desc();
    QBI_Frame *out = nullptr;
    QBI_Params params{0, 1.3f};
    // One argument is null at a time and the rest are valid, so each check is tested by itself.
    EXPECT_EQ(QBI_Do(nullptr, &out, &in, &params), -1);
    EXPECT_EQ(QBI_Do(h, nullptr, &in, &params), -1);
    EXPECT_EQ(QBI_Do(h, &out, nullptr, &params), -1);
    EXPECT_EQ(QBI_Do(h, &out, &in, nullptr), -1);
    EXPECT_EQ(out, nullptr);
    QBI_Release(h);
    QBI_Release(nullptr);
}

TEST(DefogApi, StrengthOutsideItsRangeRunsAsDefaultAndIsWrittenBack)
{
    const struct {
        // Both ends, 1.0 and 2.0, belong to the range. NAN compares false with everything, so a
        // test for too small or too large would let it through; it must also run as 1.3.
        float given, runs;
    } cases[] = {{0.5f, 1.3f}, {2.5f, 1.3f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {1.7f, 1.7f}, {NAN, 1.3f}};
    Frame f = Uniform(32, 32, 90, 120, 140);
    for (const auto &c : cases) {
        QBI_Handle h = QBI_Create();
        QBI_Frame in = f.desc();
        QBI_Frame *out = nullptr;
        QBI_Params params{0, c.given};
        {
            Quiet q;
            ASSERT_EQ(QBI_Do(h, &out, &in, &params), 0);
        }
        EXPECT_EQ(params.strength, c.runs) << c.given;
        // The output is what that strength gives.
        Workspace ws(32, 32, qbi::BestOps());
        // The written-back number alone would not show which strength was used, so the picture is
        // compared with a direct run at that strength.
        const auto expected = ws.run(qbi::BestOps(), f, c.runs);
        EXPECT_EQ(std::vector<uint8_t>(out->y, out->y + 32 * 32), expected.y) << c.given;
        QBI_Release(h);
    }
}

// Growing from 256 x 256 to 512 x 256 adds 2 MiB to the running total, and the first buffers stay
// counted. Hence first + 2 in print, and the sum of both sizes in bytes.
TEST(DefogApi, BuffersAreAllocatedOncePerSizeAndPrinted)
{
    QBI_Handle h = QBI_Create();
    Frame small = Uniform(256, 256, 100, 128, 128); // 16 * w * h = 1 MiB
    Frame large = Uniform(512, 256, 100, 128, 128);
    QBI_Params params{0, 1.3f};
    QBI_Frame *out = nullptr;
    // Runs one frame and returns the printed figure. The line is expected on each call, even when
    // nothing was allocated.
    auto call = [&](Frame &f) {
        QBI_Frame in = f.desc();
        Quiet q;
        EXPECT_EQ(QBI_Do(h, &out, &in, &params), 0);
        const std::string text = q.stop();
        std::smatch m;
        EXPECT_TRUE(std::regex_search(text, m, std::regex("alloc size: (\\d+) MB\n"))) << text;
        return std::stoi(m[1]);
    };
    // Earlier tests in the same process may have allocated too, so the checks use differences from
    // this value.
    const uint64_t before = qbi::AllocatedBytes();
    const int first = call(small);
    EXPECT_EQ(qbi::AllocatedBytes() - before, 16u * 256 * 256);
    EXPECT_EQ(call(small), first);
    EXPECT_EQ(qbi::AllocatedBytes() - before, 16u * 256 * 256) << "no allocation for a frame of the same size";
    EXPECT_EQ(call(large), first + 2);
    EXPECT_EQ(qbi::AllocatedBytes() - before, 16u * 256 * 256 + 16u * 512 * 256);
    QBI_Release(h);
}

TEST(DefogApi, PrintsItsTimingLines)
{
    QBI_Handle h = QBI_Create();
    Frame f = Random(64, 64, 3);
    QBI_Frame in = f.desc();
    QBI_Frame *out = nullptr;
    QBI_Params params{0, 1.3f};
    Quiet q;
    ASSERT_EQ(QBI_Do(h, &out, &in, &params), 0);
    const std::string text = q.stop();
    std::istringstream lines(text);
    std::vector<std::string> labels;
    std::string line;
    // A label, a space, and a time with exactly two decimals. The label is captured so that order
    // and wording can be compared while the times may vary.
    const std::regex timing("^(.+) \\d+\\.\\d\\d ms$");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, timing))
            labels.push_back(m[1]);
        else
            EXPECT_TRUE(std::regex_match(line, std::regex("^alloc size: \\d+ MB$"))) << line;
    }
    // The four box stages run twice for a frame of a new size, so eight of these lines come before
    // the total.
    const std::vector<std::string> box{"boxfilter1_sse", "cumulative sum over X1 axis",
                                       "cumulative sum over X axis", "boxfilter_sse"};
    std::vector<std::string> expected = box;                    // window counts of the new size
    expected.insert(expected.end(), box.begin(), box.end());  // window sums of the frame
    expected.push_back("defog_sse total cost");
    EXPECT_EQ(labels, expected);
    QBI_Release(h);
}

// Y 16 with neutral chroma converts to 0 in all channels, so k, L and A are 0 as well. The
// denominator A - L is then 0, the result is 0, and Output returns 16 + (4096 >> 13) = 16 and 128.
TEST(DefogApi, BlackFrameComesBackUnchanged)
{
    QBI_Handle h = QBI_Create();
    Frame f = Uniform(48, 34, 16, 128, 128);
    QBI_Frame in = f.desc();
    QBI_Frame *out = nullptr;
    QBI_Params params{0, 1.3f};
    {
        Quiet q;
        ASSERT_EQ(QBI_Do(h, &out, &in, &params), 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(out->y, out->y + 48 * 34), f.y);
    EXPECT_EQ(std::vector<uint8_t>(out->u, out->u + 24 * 17), f.u);
    EXPECT_EQ(std::vector<uint8_t>(out->v, out->v + 24 * 17), f.v);
    QBI_Release(h);
}

TEST(DefogApi, LargeUniformFrameEqualsSmallOne)
{
    // 4096 x 2160 near-white: the sums of M and of each channel pass 2^31.
    Frame big = Uniform(4096, 2160, 235, 128, 128);
    // Reference for the large frame, with the same colour but sums far from any limit. M is 253
    // per pixel, so the large frame adds up to 8847360 * 253 = 2238382080, which a signed 32-bit
    // total cannot hold.
    Frame small = Uniform(64, 64, 235, 128, 128);
    QBI_Params params{0, 1.3f};
    QBI_Handle hb = QBI_Create(), hs = QBI_Create();
    QBI_Frame inb = big.desc(), ins = small.desc();
    QBI_Frame *outb = nullptr, *outs = nullptr;
    {
        Quiet q;
        ASSERT_EQ(QBI_Do(hb, &outb, &inb, &params), 0);
        ASSERT_EQ(QBI_Do(hs, &outs, &ins, &params), 0);
    }
    const uint8_t y = outs->y[0], u = outs->u[0], v = outs->v[0];
    // Shows that the small result is uniform, so its first pixel can stand for the whole frame in
    // the counts below.
    for (size_t i = 0; i < size_t(64) * 64; ++i)
        ASSERT_EQ(outs->y[i], y);
    const size_t n = size_t(4096) * 2160;
    EXPECT_EQ(std::count(outb->y, outb->y + n, y), ptrdiff_t(n));
    EXPECT_EQ(std::count(outb->u, outb->u + n / 4, u), ptrdiff_t(n / 4));
    EXPECT_EQ(std::count(outb->v, outb->v + n / 4, v), ptrdiff_t(n / 4));
    EXPECT_GT(y, 235 / 2) << "a uniform white frame stays light";
    QBI_Release(hb);
    QBI_Release(hs);
}

// ---- the insides ----------------------------------------------------------------

TEST(DefogInsides, WindowCountsAreCutAtTheEdges)
{
    // With radius 7 a full window has 15 * 15 = 225 pixels and a corner 8 * 8 = 64. At (3, 5) the
    // window covers x 0 to 10 and y 0 to 12, so 11 * 13 = 143.
    for (const qbi::Ops *ops : AllOps()) {
        Workspace ws(64, 48, *ops);
        const auto N = [&](int x, int y) { return ws.planes.N[size_t(y) * 64 + x]; };
        EXPECT_EQ(N(0, 0), 64) << ops->name;
        EXPECT_EQ(N(63, 47), 64) << ops->name;
        EXPECT_EQ(N(32, 24), 225) << ops->name;
        EXPECT_EQ(N(0, 24), 8 * 15) << ops->name;
        EXPECT_EQ(N(3, 5), 11 * 13) << ops->name;
    }
}

TEST(DefogInsides, UniformGreyGivesHazeLevelOfItsGrey)
{
    const struct {
        uint8_t y;
        float strength;
    } cases[] = {{60, 1.0f}, {120, 1.3f}, {120, 2.0f}, {200, 1.3f}, {235, 2.0f}};
    for (const qbi::Ops *ops : AllOps()) {
        for (const auto &c : cases) {
            Frame f = Uniform(32, 32, c.y, 128, 128);
            // Neutral chroma makes the three channels equal, so the mean of M is this grey. Y 120
            // gives 7696 >> 6 = 120.
            const int grey = std::clamp((74 * (c.y - 16)) >> 6, 0, 255);
            Workspace ws(32, 32, *ops);
            const auto r = ws.run(*ops, f, c.strength);
            // Grey 120 at strength 1.3 gives about 0.61. At strength 2.0 it would be about 0.94
            // and is cut to 0.9, so the cases lie on both sides of the limit.
            EXPECT_FLOAT_EQ(r.k, std::min(float(grey) / 255.0f * c.strength, 0.9f))
                << ops->name << " grey " << grey << " strength " << c.strength;
        }
    }
}

// The filter written out from its formulas, pixel by pixel, with direct window
// sums: what the plain stage set must give.
Workspace::Result ByHand(const Frame &f, float strength)
{
    // Shares just kRadius and Divide with the filter. The window sums are added up directly, so a
    // mistake in the prefix sums cannot appear on both sides.
    const int w = f.w, h = f.h, r = qbi::kRadius;
    const size_t n = size_t(w) * h;
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    std::vector<int> B(n), G(n), R(n), M(n), L(n);
    uint64_t sumM = 0;
    int hmax = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int Y = 74 * (f.y[size_t(y) * w + x] - 16);
            const int U = f.u[size_t(y / 2) * (w / 2) + x / 2] - 128;
            const int V = f.v[size_t(y / 2) * (w / 2) + x / 2] - 128;
            const size_t i = size_t(y) * w + x;
            B[i] = clamp((Y + 129 * U) >> 6);
            G[i] = clamp((Y - 25 * U - 52 * V) >> 6);
            R[i] = clamp((Y + 102 * V) >> 6);
            M[i] = std::min({R[i], G[i], B[i]});
            sumM += M[i];
            hmax = std::max({hmax, R[i], G[i], B[i]});
        }
    // Order of the float steps matters: the test compares k and A for exact equality, so
    // regrouping these divisions could make it fail in the last bit.
    const float m = float(sumM) / float(n) / 255.0f;
    const float k = std::min(m * strength, 0.9f);
    float maxMean = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int S = 0, N = 0;
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                    S += M[size_t(yy) * w + xx];
                    ++N;
                }
            const float mean = qbi::Divide(float(S), float(N));
            maxMean = std::max(maxMean, mean);
            const size_t i = size_t(y) * w + x;
            L[i] = std::min(M[i], int(k * mean));
        }
    // The window maximum is cut to an integer before averaging, but the average may end in .5: 200
    // and 235 give 217.5.
    const float A = float(int(maxMean) + hmax) / 2.0f;
    uint64_t sums[3] = {0, 0, 0};
    // B, G, R is the order that sums and mean are indexed by below.
    std::vector<int> *channels[3] = {&B, &G, &R};
    for (size_t i = 0; i < n; ++i) {
        const float den = A - float(L[i]);
        for (int c = 0; c < 3; ++c) {
            int &C = (*channels[c])[i];
            C = den == 0.0f ? 0 : clamp(int(float(C - L[i]) * qbi::Divide(A, den)));
            sums[c] += C;
        }
    }
    int mean[3];
    // The means cover the whole frame after haze removal, so the contrast loop cannot be merged
    // into the loop above.
    for (int c = 0; c < 3; ++c)
        mean[c] = int(sums[c] / n);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            int &C = (*channels[c])[i];
            C = clamp((13 * C - 2 * mean[c]) / 10);
        }
    Workspace::Result out;
    out.k = k;
    out.A = A;
    out.y.resize(n);
    out.u.resize(n / 4);
    out.v.resize(n / 4);
    for (size_t i = 0; i < n; ++i)
        out.y[i] = uint8_t(clamp(16 + ((803 * B[i] + 4129 * G[i] + 2105 * R[i] + 4096) >> 13)));
    for (int by = 0; by < h / 2; ++by)
        for (int bx = 0; bx < w / 2; ++bx) {
            int sb = 0, sg = 0, sr = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t i = size_t(2 * by + dy) * w + 2 * bx + dx;
                    sb += B[i];
                    sg += G[i];
                    sr += R[i];
                }
            const size_t o = size_t(by) * (w / 2) + bx;
            out.u[o] = uint8_t(clamp(128 + ((3596 * sb - 2384 * sg - 1212 * sr + 16384) >> 15)));
            out.v[o] = uint8_t(clamp(128 + ((3596 * sr - 3015 * sg - 582 * sb + 16384) >> 15)));
        }
    return out;
}

TEST(DefogInsides, PlainPathEqualsTheFormulasByHand)
{
    // A dark, hazy gradient and random noise, both 32 x 32.
    Frame gradient(32, 32);
    // Luma runs from 90 to 90 + 93 + 31 = 214, so the byte does not wrap.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            gradient.y[size_t(y) * 32 + x] = uint8_t(90 + 3 * x + y);
    for (size_t i = 0; i < gradient.u.size(); ++i) {
        gradient.u[i] = uint8_t(110 + i % 30);
        gradient.v[i] = uint8_t(140 - i % 20);
    }
    // The black frame is there for the branch where the denominator is 0.
    const Frame frames[] = {gradient, Random(32, 32, 7), Uniform(32, 32, 16, 128, 128)};
    for (const Frame &f : frames) {
        for (float strength : {1.0f, 1.3f, 2.0f}) {
            const auto expected = ByHand(f, strength);
            Workspace ws(32, 32, qbi::ScalarOps());
            const auto got = ws.run(qbi::ScalarOps(), f, strength);
            EXPECT_EQ(got.k, expected.k);
            EXPECT_EQ(got.A, expected.A);
            EXPECT_EQ(got.y, expected.y) << "strength " << strength;
            EXPECT_EQ(got.u, expected.u) << "strength " << strength;
            EXPECT_EQ(got.v, expected.v) << "strength " << strength;
        }
    }
}

// ---- the two paths ---------------------------------------------------------------

void ExpectPathsEqual(const qbi::Ops &vector, const Frame &f, const std::string &what)
{
    // Each set works in a Workspace of its own, so its window counts also come from its own box
    // stages.
    for (float strength : {1.0f, 1.3f, 2.0f}) {
        Workspace plain(f.w, f.h, qbi::ScalarOps());
        Workspace fast(f.w, f.h, vector);
        // Compared first and with ASSERT, because differing counts would make the later
        // differences meaningless. It leaves this function but not the calling test.
        ASSERT_EQ(0, std::memcmp(plain.planes.N, fast.planes.N, size_t(f.w) * f.h * 4)) << what;
        const auto a = plain.run(qbi::ScalarOps(), f, strength);
        const auto b = fast.run(vector, f, strength);
        EXPECT_EQ(a.k, b.k) << what;
        EXPECT_EQ(a.A, b.A) << what;
        EXPECT_TRUE(a.y == b.y) << what << " Y differs, strength " << strength;
        EXPECT_TRUE(a.u == b.u) << what << " U differs, strength " << strength;
        EXPECT_TRUE(a.v == b.v) << what << " V differs, strength " << strength;
    }
}

// The vector sets by name; nullptr where this processor cannot run one.
const qbi::Ops *VectorSet(const std::string &name)
{
    // Any name other than "avx2" selects VectorOps().
    return name == "avx2" ? qbi::Avx2Ops() : qbi::VectorOps();
}

// PathCaseName uses the numeric values as an index into its labels, so both lists must keep the
// same order.
enum class Content { Random, Flat, Extremes };

// Every plane 0 or 255 in blocks and stripes: the conversions and the
// contrast stretch saturate at both ends, and dark and bright windows meet.
Frame Extremes(int w, int h, unsigned seed)
{
    Frame f(w, h);
    std::mt19937 gen(seed);
    // Cells of 5 x 3 pixels do not line up with blocks of 16 or 32, so edges fall at varying
    // positions within a vector. About one in seven pixels of the dark cells turns bright.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.y[size_t(y) * w + x] = ((x / 5 + y / 3) % 2 != 0 || gen() % 7 == 0) ? 255 : 0;
    for (size_t i = 0; i < f.u.size(); ++i) {
        f.u[i] = (i % 3 == 0) ? 255 : 0;
        f.v[i] = (gen() % 2 != 0) ? 255 : 0;
    }
    return f;
}

struct PathCase {
    const char *set;
    int w, h;
    Content content;
};

class DefogVectorSet : public ::testing::TestWithParam<PathCase> {};

TEST_P(DefogVectorSet, EqualsPlainByteForByte)
{
    const PathCase &c = GetParam();
    const qbi::Ops *vector = VectorSet(c.set);
    // Skipping keeps the test passing on older processors while the report still shows that the
    // set was not compared.
    if (vector == nullptr)
        GTEST_SKIP() << "this processor cannot run the " << c.set << " set";
    const std::string what = std::string(c.set) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
    switch (c.content) {
    case Content::Random:
        // The seed comes from the size, so each size has its own noise and a failure can be
        // repeated: 32 x 32 uses 253440.
        ExpectPathsEqual(*vector, Random(c.w, c.h, unsigned(c.w * 7919 + c.h)), what + " random");
        break;
    case Content::Flat:
        // Covers both ends of the conversion: 0 and 16 both end as black, 235 gives 253, and 255
        // is limited to 255.
        for (const uint8_t grey : {0, 16, 128, 200, 235, 255})
            ExpectPathsEqual(*vector, Uniform(c.w, c.h, grey, 128, 128), what + " flat " + std::to_string(grey));
        // Unequal channels, unlike the greys: Y 180, U 60, V 200 converts to B 52, G 157 and R
        // 255, the last one clamped.
        ExpectPathsEqual(*vector, Uniform(c.w, c.h, 180, 60, 200), what + " flat colour");
        break;
    case Content::Extremes:
        ExpectPathsEqual(*vector, Extremes(c.w, c.h, unsigned(c.h)), what + " extremes");
        ExpectPathsEqual(*vector, Uniform(c.w, c.h, 255, 255, 255), what + " all 255");
        ExpectPathsEqual(*vector, Uniform(c.w, c.h, 0, 0, 0), what + " all 0");
        break;
    }
}

std::vector<PathCase> PathCases()
{
    // Widths are multiples of 16 by the face's rule (odd ones are refused,
    // see DefogSize); 48, 80, 112 and 208 are not multiples of 32, so the
    // 32-pixel set ends their rows with an overlapping block.
    const int sizes[][2] = {{32, 32}, {48, 34}, {64, 32}, {80, 46}, {112, 36}, {208, 120}, {640, 360}, {1920, 1080}};
    // The largest size runs with random content alone to limit the running time. That makes 2 * (7
    // * 3 + 1) = 44 cases.
    std::vector<PathCase> cases;
    for (const char *set : {"sse41", "avx2"})
        for (const auto &s : sizes)
            for (Content content : {Content::Random, Content::Flat, Content::Extremes})
                if (s[0] < 1920 || content == Content::Random)
                    cases.push_back({set, s[0], s[1], content});
    return cases;
}

// Names must be unique and free of dots and spaces, which is why the set is called "sse41" here
// and not "sse4.1" as in its table.
std::string PathCaseName(const ::testing::TestParamInfo<PathCase> &info)
{
    static const char *const contents[] = {"random", "flat", "extremes"};
    return std::string(info.param.set) + "_" + std::to_string(info.param.w) + "x" + std::to_string(info.param.h) +
           "_" + contents[static_cast<int>(info.param.content)];
}

INSTANTIATE_TEST_SUITE_P(Table, DefogVectorSet, ::testing::ValuesIn(PathCases()), PathCaseName);

TEST(DefogPaths, VectorSetsEqualPlainOnFfmpegFrames)
{
    // Holds the vector sets this processor can run; with none there is nothing to compare and the
    // test is skipped.
    std::vector<const qbi::Ops *> sets;
    for (const qbi::Ops *set : {qbi::VectorOps(), qbi::Avx2Ops()})
        if (set != nullptr)
            sets.push_back(set);
    if (sets.empty())
        GTEST_SKIP() << "this processor has no SSE4.1";
    const char *dir = std::getenv("VK_DEFOG_FRAMES");
    if (dir == nullptr)
        GTEST_SKIP() << "no ffmpeg frames";
    DIR *d = opendir(dir);
    // An unset variable skips the test, but one naming a folder that cannot be opened is an error.
    ASSERT_NE(d, nullptr) << dir;
    int files = 0;
    // The frame size is read from the file name, as in clip_640x360.yuv, since raw planes carry no
    // header. Other directory entries are passed over.
    const std::regex name("^(\\w+)_(\\d+)x(\\d+)\\.yuv$");
    while (dirent *e = readdir(d)) {
        std::smatch m;
        const std::string file = e->d_name;
        if (!std::regex_match(file, m, name))
            continue;
        const int w = std::stoi(m[2]), h = std::stoi(m[3]);
        std::ifstream in(std::string(dir) + "/" + file, std::ios::binary);
        for (int frame = 0;; ++frame) {
            Frame f(w, h);
            in.read(reinterpret_cast<char *>(f.y.data()), std::streamsize(f.y.size()));
            in.read(reinterpret_cast<char *>(f.u.data()), std::streamsize(f.u.size()));
            in.read(reinterpret_cast<char *>(f.v.data()), std::streamsize(f.v.size()));
            // A read that falls short sets the stream's fail state, so this ends the loop at the
            // end of the file and also drops an incomplete last frame.
            if (!in)
                break;
            for (const qbi::Ops *set : sets)
                ExpectPathsEqual(*set, f, file + " frame " + std::to_string(frame) + " " + set->name);
        }
        ++files;
    }
    closedir(d);
    // The exact number makes an incomplete folder fail instead of passing with fewer comparisons.
    EXPECT_EQ(files, 8);
}

} // namespace
