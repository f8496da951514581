// Fuzzes the receive side of a connection without a socket: framing over the
// growable buffer and the dispatch of every message type, in pieces of the
// sizes the read thread receives. Replies only pile up in the send buffer.
#include "mix_connect.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mix::QmixcConnect conn(reinterpret_cast<QMIXC_HANDLE>(uintptr_t(1)));
    // The first byte chooses the mode and the piece size.
    if (size == 0)
        return 0;
    const char* modes[] = {"live", "vod", "talk", ""};
    conn.setModeForTest(modes[data[0] & 3]);
    const size_t piece = 1 + (data[0] >> 2) * 64u;
    for (size_t pos = 1; pos < size; pos += piece) {
        const size_t n = size - pos < piece ? size - pos : piece;
        if (!conn.received(data + pos, n))
            break;
    }
    return 0;
}
