// Fuzzes the Qav unpacker, then packs what it read and unpacks that again.
#include "qbmp_sdk/qav_frame.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace qbmp_sdk;

// Unpacks the input, checks that the payload it points to lies inside that input, then packs the
// result and requires a second unpack to return the same value as the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QavFrameInfo f{};
    QavEncodeInfo e{};
    const int n = QavUnpackFrame(data, static_cast<unsigned>(size), &f, &e);
    if (n < 0)
        return 0;
    if (f.data < data || f.data + f.data_len > data + size)
        std::abort();
    std::vector<uint8_t> out(64 + f.data_len);
    const int w = QavPackFrame(&f, &e, out.data(), static_cast<unsigned>(out.size()));
    // A pack result of zero or less ends the run without the second unpack.
    if (w > 0) {
        QavFrameInfo g{};
        QavEncodeInfo d{};
        if (QavUnpackFrame(out.data(), static_cast<unsigned>(w), &g, &d) != n)
            std::abort();
    }
    return 0;
}
