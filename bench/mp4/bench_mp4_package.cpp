// Packages an Annex-B H.264 file into an MP4, handing the frames in one by
// one with live timestamps, and reports the time and the memory it took.
//   bench_mp4_package in.h264 out.mp4 [fps]
#include "Qmp4pkg/Qmp4pkg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

static long maxRssKb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Access-unit boundaries: a new picture starts at a slice with
// first_mb_in_slice 0, or at the non-VCL units in front of it.
static std::vector<std::pair<size_t, size_t>> accessUnits(const std::vector<uint8_t>& d)
{
    std::vector<size_t> starts;  // start-code positions
    std::vector<std::pair<size_t, int>> nals;
    const size_t n = d.size();
    for (size_t i = 0; i + 3 < n; ++i) {
        if (d[i + 2] > 1) {
            i += 2;
            continue;
        }
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            size_t sc = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
            nals.push_back({sc, i + 3});
            i += 2;
        }
    }
    std::vector<std::pair<size_t, size_t>> aus;
    size_t auStart = SIZE_MAX;
    bool hasVcl = false;
    for (const auto& nal : nals) {
        const uint8_t h = d[(size_t)nal.second];
        const int type = h & 0x1F;
        const bool vcl = type >= 1 && type <= 5;
        const bool newPic = vcl ? (nal.second + 1 < n && (d[nal.second + 1] & 0x80)) : (type == 6 || type == 7 || type == 8 || type == 9);
        if (hasVcl && newPic) {
            aus.push_back({auStart, nal.first});
            auStart = SIZE_MAX;
            hasVcl = false;
        }
        if (auStart == SIZE_MAX)
            auStart = nal.first;
        if (vcl)
            hasVcl = true;
    }
    if (auStart != SIZE_MAX)
        aus.push_back({auStart, n});
    return aus;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s in.h264 out.mp4 [fps]\n", argv[0]);
        return 2;
    }
    const float fps = argc > 3 ? (float)std::atof(argv[3]) : 25.0f;
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        std::fseek(f, 0, SEEK_END);
        data.resize((size_t)std::ftell(f));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(data.data(), 1, data.size(), f) != data.size())
            return 1;
        std::fclose(f);
    }
    auto aus = accessUnits(data);
    // Frames as a stream client hands them, beginning with a four-byte start
    // code; they point into the input as a client's receive buffer would.
    struct Span {
        const uint8_t* p;
        size_t n;
    };
    std::vector<Span> frames;
    std::vector<std::vector<uint8_t>> fixed;
    fixed.reserve(aus.size());
    for (const auto& a : aus) {
        const uint8_t* p = data.data() + a.first;
        size_t n = a.second - a.first;
        if (n > 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
            fixed.emplace_back(n + 1, 0);
            std::copy(p, p + n, fixed.back().begin() + 1);
            frames.push_back({fixed.back().data(), n + 1});
        } else {
            frames.push_back({p, n});
        }
    }
    QP_InitSDK(0x80000, 0);
    const long rssBefore = maxRssKb();
    const auto t0 = std::chrono::steady_clock::now();
    QpPackageInfo info{};
    info.width = 1280;
    info.height = 720;
    info.fps = fps;
    QpPackage* p = QP_OpenPackage(&info, 1, 0, argv[2], nullptr, QP_VIDEO_H264, 0);
    if (!p)
        return 1;
    for (size_t i = 0; i < frames.size(); ++i) {
        QpFrameRecord r{};
        r.type = QP_FRAME_VIDEO;
        r.data = frames[i].p;
        r.size = (int32_t)frames[i].n;
        r.timestamp = 1000 + (uint64_t)(i * 1000.0 / fps);
        if (QP_PackageOneFrame(p, &r) != 1) {
            std::fprintf(stderr, "frame %zu refused\n", i);
            return 1;
        }
    }
    QP_ClosePackage(p);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("frames %zu packaging %.4f s rss growth %ld KiB (input held in memory: %zu KiB)\n", frames.size(),
                secs, maxRssKb() - rssBefore, data.size() / 1024);
    return 0;
}
