// Fuzzes the older Qav unpacker, and packs what it accepts again: the packed
// frame must unpack to the same description.
#include "qmixc/qmixc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QavFrameInfo f{};
    QavEncodeInfo e{};
    const int n = QavUnpackFrame(data, static_cast<unsigned>(size), &f, &e);
    if (n < 0)
        return 0;
    if (f.data < data || f.data + f.data_len > data + size)
        std::abort();
    const int total = QavCalcFrameSize(static_cast<int>(f.frame_type), f.data_len);
    if (total < 0)
        return 0;
    std::vector<uint8_t> buf(static_cast<size_t>(total));
    if (QavPackFrame(&f, &e, buf.data(), static_cast<unsigned>(buf.size())) != total)
        return 0; // a description this form cannot carry (missing items)
    QavFrameInfo g{};
    QavEncodeInfo d{};
    if (QavUnpackFrame(buf.data(), static_cast<unsigned>(buf.size()), &g, &d) != n)
        std::abort();
    if (g.frame_type != f.frame_type || g.timestamp != f.timestamp || std::memcmp(g.data, f.data, f.data_len) != 0)
        std::abort();
    return 0;
}
