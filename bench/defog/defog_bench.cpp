// Milliseconds per frame of the defog filter over raw YUV 4:2:0 frames.
//   defog_bench in.yuv width height [out.yuv]
// Runs every frame through the flat face (vector stages where the processor
// has them), then through the plain stages alone, and prints both averages
// and the bytes allocated after the first frame on stderr (the library's own
// timing lines go to stdout).
#include "QImageP/QImageP.h"
#include "defog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s in.yuv width height [out.yuv]\n", argv[0]);
        return 2;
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
    std::FILE *out = argc > 4 ? std::fopen(argv[4], "wb") : nullptr;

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
    const double best = (NowMs() - t0) / double(frames.size());
    const uint64_t grown = qbi::AllocatedBytes() - afterFirst;
    QBI_Release(handle);
    if (out != nullptr)
        std::fclose(out);

    // The plain stages over the same frames, buffers laid out as a handle's.
    uint8_t *buffers[4];
    for (auto &b : buffers)
        b = static_cast<uint8_t *>(std::aligned_alloc(16, size_t(w) * h * 4));
    const qbi::Planes planes = qbi::LayOut(buffers, w, h);
    qbi::ComputeCounts(qbi::ScalarOps(), planes);
    const double t1 = NowMs();
    for (auto &f : frames) {
        const qbi::Input input{f.data(), f.data() + size_t(w) * h, f.data() + size_t(w) * h * 5 / 4, w, w / 2};
        qbi::Process(qbi::ScalarOps(), planes, input, 1.3f);
    }
    const double plain = (NowMs() - t1) / double(frames.size());
    for (auto *b : buffers)
        std::free(b);

    std::fprintf(stderr, "frames %zu %dx%d\n", frames.size(), w, h);
    std::fprintf(stderr, "%s stages: %.2f ms/frame\n", qbi::BestOps().name, best);
    std::fprintf(stderr, "plain stages: %.2f ms/frame\n", plain);
    std::fprintf(stderr, "bytes allocated after the first frame: %llu\n", (unsigned long long)grown);
    return 0;
}
