// Milliseconds per frame of the defog filter over raw YUV 4:2:0 frames.
//   defog_bench in.yuv width height [--plain] [out.yuv]
// Reads every frame into memory first, then runs them all through the flat
// face (the widest stage set the processor runs) and prints, on stderr, the
// processor time and the wall time per frame of the filtering alone, and the
// bytes allocated after the first frame (the library's own timing lines go to
// stdout). With --plain the same frames then go through the plain stages.
#include "QImageP/QImageP.h"
#include "defog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

namespace {
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process: the filter runs on this thread only.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s in.yuv width height [--plain] [out.yuv]\n", argv[0]);
        return 2;
    }
    bool withPlain = false;
    const char *outPath = nullptr;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0)
            withPlain = true;
        else
            outPath = argv[i];
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::vector<uint8_t>> frames;
    for (;;) {
        std::vector<uint8_t> f(frameBytes);
        if (!in.read(reinterpret_cast<char *>(f.data()), std::streamsize(f.size())))
            break;
        frames.push_back(std::move(f));
    }
    if (frames.empty()) {
        std::fprintf(stderr, "no frames in %s\n", argv[1]);
        return 1;
    }
    std::FILE *out = outPath != nullptr ? std::fopen(outPath, "wb") : nullptr;

    auto describe = [&](std::vector<uint8_t> &f) {
        QBI_Frame d{};
        d.width = uint32_t(w);
        d.height = uint32_t(h);
        d.y_stride = w;
        d.u_stride = w / 2;
        d.v_stride = w / 2;
        d.y = f.data();
        d.u = f.data() + size_t(w) * h;
        d.v = d.u + size_t(w) * h / 4;
        return d;
    };

    QBI_Handle handle = QBI_Create();
    QBI_Params params{0, 1.3f};
    QBI_Frame *result = nullptr;
    uint64_t afterFirst = 0;
    const double t0 = NowMs();
    const double c0 = CpuMs();
    for (size_t i = 0; i < frames.size(); ++i) {
        QBI_Frame d = describe(frames[i]);
        if (QBI_Do(handle, &result, &d, &params) != 0) {
            std::fprintf(stderr, "QBI_Do failed\n");
            return 1;
        }
        if (i == 0)
            afterFirst = qbi::AllocatedBytes();
        if (out != nullptr) {
            std::fwrite(result->y, 1, size_t(w) * h, out);
            std::fwrite(result->u, 1, size_t(w) * h / 4, out);
            std::fwrite(result->v, 1, size_t(w) * h / 4, out);
        }
    }
    const double cpu = (CpuMs() - c0) / double(frames.size());
    const double best = (NowMs() - t0) / double(frames.size());
    const uint64_t grown = qbi::AllocatedBytes() - afterFirst;
    QBI_Release(handle);
    if (out != nullptr)
        std::fclose(out);

    std::fprintf(stderr, "frames %zu %dx%d\n", frames.size(), w, h);
    std::fprintf(stderr, "%s stages: %.2f ms/frame processor, %.2f ms/frame wall\n", qbi::BestOps().name, cpu,
                 best);
    std::fprintf(stderr, "bytes allocated after the first frame: %llu\n", (unsigned long long)grown);
    if (!withPlain)
        return 0;

    // The plain stages over the same frames, buffers laid out as a handle's.
    uint8_t *buffers[4];
    for (auto &b : buffers)
        b = static_cast<uint8_t *>(std::aligned_alloc(16, size_t(w) * h * 4));
    const qbi::Planes planes = qbi::LayOut(buffers, w, h);
    qbi::ComputeCounts(qbi::ScalarOps(), planes);
    const double c1 = CpuMs();
    for (auto &f : frames) {
        const qbi::Input input{f.data(), f.data() + size_t(w) * h, f.data() + size_t(w) * h * 5 / 4, w, w / 2};
        qbi::Process(qbi::ScalarOps(), planes, input, 1.3f);
    }
    const double plain = (CpuMs() - c1) / double(frames.size());
    for (auto *b : buffers)
        std::free(b);

    std::fprintf(stderr, "plain stages: %.2f ms/frame processor\n", plain);
    return 0;
}
