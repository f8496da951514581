// Box framing shared by the writer and the reader.
#pragma once

#include "bytestream.h"

#include <cstdint>
#include <cstring>

namespace qmp4 {

// Writes a box header with a placeholder size; end() patches the size from
// what was written in between, so every box knows its size from its fields.
class BoxScope {
public:
    BoxScope(ByteStream& s, const char* type, int fullVersion = -1, uint32_t flags = 0) : s_(s)
    {
        start_ = s.tell();
        s.wb32(0);
        s.tag(type);
        if (fullVersion >= 0)
            s.wb32((uint32_t)fullVersion << 24 | (flags & 0xFFFFFF));
    }
    ~BoxScope()
    {
        int64_t end = s_.tell();
        s_.seek(start_, 0);
        s_.wb32((uint32_t)(end - start_));
        s_.seek(end, 0);
    }
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;

private:
    ByteStream& s_;
    int64_t start_;
};

// A box header as read: start, payload start and end, all bounded by the
// enclosing range. The one place that rejects bad sizes.
struct BoxHeader {
    char type[5] = {0, 0, 0, 0, 0};
    int64_t start = 0;
    int64_t payload = 0;
    int64_t end = 0;
    bool is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
};

// Reads the header at `pos` within [pos, limit). Returns false when no whole
// header fits, the type is not printable, or the size is smaller than its
// header or larger than what is left (a size 0 runs to `limit`). 64-bit sizes
// are taken when they fit the range.
bool readBoxHeader(ByteStream& s, int64_t pos, int64_t limit, BoxHeader& h);

}  // namespace qmp4
