/*
 * Decodes one box header and turns its size field, in 32-bit, 64-bit or run-to-the-end form, into
 * absolute payload and end offsets inside the caller's range.
 */
#include "box.h"

namespace qmp4 {

bool readBoxHeader(ByteStream& s, int64_t pos, int64_t limit, BoxHeader& h)
{
    if (pos < 0 || limit - pos < 8)
        return false;
    if (s.seek(pos, 0) != pos)
        return false;
    uint8_t hdr[8];
    if (s.read(hdr, 8) != 8)
        return false;
    uint64_t size = (uint64_t)hdr[0] << 24 | (uint64_t)hdr[1] << 16 | (uint64_t)hdr[2] << 8 | hdr[3];
    for (int i = 0; i < 4; ++i) {
        uint8_t c = hdr[4 + i];
        if (c < 0x20 || c > 0x7E)
            return false;
        h.type[i] = (char)c;
    }
    h.type[4] = 0;
    h.start = pos;
    int64_t headerLen = 8;
    if (size == 1) {
        if (limit - pos < 16)
            return false;
        size = s.rb64();
        headerLen = 16;
    } else if (size == 0) {
        size = (uint64_t)(limit - pos);
    }
    // Comparing against the remaining range before adding keeps pos + size from overflowing on
    // huge 64-bit sizes.
    if (size < (uint64_t)headerLen || size > (uint64_t)(limit - pos))
        return false;
    h.payload = pos + headerLen;
    h.end = pos + (int64_t)size;
    return true;
}

}  // namespace qmp4
