// Reads arbitrary bytes as an MP4 and its qdx index, then repairs them.
// Input: a big-endian 16-bit MP4 length, the MP4 bytes, the qdx bytes.
#include "Qmp4pkg/Qmp4pkg.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "vk_fuzz_quiet.h"

static void put(const std::string& path, const uint8_t* p, size_t n)
{
    // Opening with "wb" creates the file or empties an old one, so a part of zero bytes still
    // leaves an empty file behind.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (n)
        std::fwrite(p, 1, n, f);
    std::fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Opening, reading and repairing print a line at almost every step.
    VkFuzzQuietStdout();
    if (size < 2)
        return 0;
    size_t mlen = (size_t)data[0] << 8 | data[1];
    // A length beyond the input is cut to what is left, which keeps the qdx size below from
    // wrapping. An input of 100 bytes that claims 256 gives 98 MP4 bytes and an empty qdx.
    if (mlen > size - 2)
        mlen = size - 2;
    // The process id in the name keeps fuzzers that run side by side in one directory apart.
    const std::string base = "fuzz_qdx_" + std::to_string(getpid());
    const std::string mp4 = base + ".mp4", qdx = base + ".qdx", out = base + "_out.mp4", outq = base + "_out.qdx";
    put(mp4, data + 2, mlen);
    put(qdx, data + 2 + mlen, size - 2 - mlen);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile(mp4.c_str(), 0, qdx.c_str(), &fi, 0);
    if (x) {
        for (int type = 1; type <= 2; ++type) {
            uint32_t n = type == 1 ? fi.videoFrames : fi.audioFrames;
            // Frame numbers start at 1. The limit of 200 bounds the time a huge frame count can
            // cost.
            for (uint32_t i = 1; i <= n && i <= 200; ++i) {
                QpReadRequest rq{};
                rq.type = type;
                rq.frame = (int32_t)i;
                QP_ReadFile(x, &rq);
            }
        }
        int key, k2;
        uint64_t vt, at;
        QP_ReadKeyFrame(x, 0, 1);
        QP_ReadKeyFrame(x, (int32_t)fi.videoFrames, 0);
        QP_ReadVIdrFrameNo(x, (int32_t)fi.videoFrames, &key, &k2);
        QP_QdxGetAudioSampleId(x, 1, &vt, &at);
        QP_CloseFile(x);
    }
    // Repair works on the files by path, so it runs after the index is closed.
    if (fi.videoFrames + fi.audioFrames <= 400 && QP_RepairFile(mp4.c_str(), qdx.c_str(), out.c_str(), outq.c_str()) == 1) {
        QpUnpkgInfo ui{};
        QP_CloseUnpkg(QP_OpenUnpkg(out.c_str(), &ui, 0));
    }
    std::remove(mp4.c_str());
    std::remove(qdx.c_str());
    // The output files may not exist; remove then just returns an error, which is ignored.
    std::remove(out.c_str());
    std::remove(outq.c_str());
    return 0;
}
