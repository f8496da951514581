// Reads arbitrary bytes as an MP4 through the moov: boxes, tables, samples
// and the queries must give errors, never crashes or endless loops.
#include "Qmp4pkg/Qmp4pkg.h"
#include "bytestream.h"
#include "mp4reader.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The box layer on its own, straight from memory.
        auto s = qmp4::ByteStream::openMemory(std::vector<uint8_t>(data, data + size));
        qmp4::Movie m;
        qmp4::parseMovie(*s, (int64_t)size, m);
        for (auto& t : m.tracks)
            qmp4::finishTrack(t, (int64_t)size);
    }
    const std::string path = "fuzz_mp4_" + std::to_string(getpid()) + ".mp4";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg(path.c_str(), &info, 0);
    if (u) {
        for (int type = 1; type <= 2; ++type) {
            uint32_t n = type == 1 ? info.videoFrames : info.audioFrames;
            for (uint32_t i = 1; i <= n && i <= 200; ++i) {
                QpReadRequest rq{};
                rq.type = type;
                rq.frame = (int32_t)i;
                QP_UnpkgOneFrame(u, &rq);
            }
        }
        int key, k2;
        uint64_t vt, at;
        QP_UnpkgKeyFrame(u, 0, 1);
        QP_UnpkgKeyFrame(u, info.videoFrames, 0);
        QP_UpkVIdrFrameNo(u, (int32_t)info.videoFrames, &key, &k2);
        QP_PkgGetAudioSampleId(u, 1, &vt, &at);
        QpAudioInfo ai;
        QP_UpkGetAudioInfo(u, &ai);
    }
    QP_CloseUnpkg(u);
    std::remove(path.c_str());
    return 0;
}
