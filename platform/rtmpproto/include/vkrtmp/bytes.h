// Big-endian fields as RTMP and AMF0 write them, one byte at a time so the
// host's byte order never matters.
#pragma once

#include <cstdint>
#include <vector>

namespace vkrtmp {

inline uint64_t readBe(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Fields of up to four bytes.
inline uint32_t readBe32(const uint8_t* p, int n)
{
    return static_cast<uint32_t>(readBe(p, n));
}

inline void storeBe(uint8_t* p, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

inline void appendBe(std::vector<uint8_t>* out, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace vkrtmp
