// Packages arbitrary frames as a stream could hand them (the first byte picks
// codecs and the moov placement; frames are separated by the byte 0xA5 0x5A)
// and reads the result back: NAL scanning, parameter-set parsing for hvcC,
// ADTS parsing and the writer must cope with anything.
#include "Qmp4pkg/Qmp4pkg.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    const std::string base = "fuzz_pkg_" + std::to_string(getpid());
    const std::string mp4 = base + ".mp4", qdx = base + ".qdx";
    QpPackageInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = 64;
    info.height = 64;
    info.fps = 25;
    static const uint32_t words[4] = {0, 1, 0x80000000u, 0};
    info.moovWord = words[(sel >> 4) & 3];
    const uint32_t codec = ((sel & 1) ? 0x200u : 0x100u) | ((sel >> 1) & 3);
    QpPackage* p = QP_OpenPackage(&info, 1, 1, mp4.c_str(), qdx.c_str(), codec, 0);
    if (!p)
        return 0;
    size_t i = 1;
    uint64_t ts = (sel & 0x40) ? 1000 : 0;
    int count = 0;
    while (i < size && count < 500) {
        size_t j = i;
        while (j + 1 < size && !(data[j] == 0xA5 && data[j + 1] == 0x5A))
            ++j;
        if (j + 1 >= size)
            j = size;
        QpFrameRecord f{};
        f.data = data + i;
        f.size = (int32_t)(j - i);
        f.type = (count % 3 == 2) ? 2 : ((sel & 0x80) && count % 5 == 4 ? 3 : 1);
        f.timestamp = ts;
        if (ts)
            ts += (data[i % size] & 0x80) ? 1 : 40;
        QP_PackageOneFrame(p, &f);
        ++count;
        i = j + 2;
    }
    QP_ClosePackage(p);
    QpUnpkgInfo ui{};
    if (QpUnpkg* u = QP_OpenUnpkg(mp4.c_str(), &ui, 0)) {
        for (uint32_t n = 1; n <= ui.videoFrames && n <= 50; ++n) {
            QpReadRequest rq{};
            rq.type = 1;
            rq.frame = (int32_t)n;
            QP_UnpkgOneFrame(u, &rq);
        }
        QP_CloseUnpkg(u);
    }
    QpFileInfo fi{};
    if (QpIndexFile* x = QP_OpenFile(mp4.c_str(), 0, qdx.c_str(), &fi, 0)) {
        QpReadRequest rq{};
        rq.type = 1;
        rq.frame = 1;
        QP_ReadFile(x, &rq);
        QP_CloseFile(x);
    }
    unlink(mp4.c_str());
    unlink(qdx.c_str());
    return 0;
}
