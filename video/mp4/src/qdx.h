// qdx frame index: a 1024-byte header followed by 40-byte frame records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qmp4 {

constexpr size_t kQdxHeaderSize = 1024;
constexpr size_t kQdxRecordSize = 40;
constexpr size_t kQdxBlockRecords = 25;
constexpr size_t kQdxParamOffset = 32;
constexpr size_t kQdxMaxParams = 976;  // the area ends before 1008
constexpr size_t kQdxAudioInfoOffset = 1008;

struct QdxRecord {
    uint8_t letter = 0;  // 'V' or 'A'
    uint8_t kind = 0;
    uint32_t frame = 0;
    uint32_t zero = 0;
    uint64_t size = 0;
    uint64_t timestamp = 0;
    uint64_t offset = 0;

    void store(uint8_t* p) const;  // little-endian, 40 bytes
    static QdxRecord load(const uint8_t* p);
};

inline void putLe(uint8_t* p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

inline uint64_t getLe(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

inline uint32_t getBe32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

inline void QdxRecord::store(uint8_t* p) const
{
    std::memset(p, 0, kQdxRecordSize);
    p[0] = letter;
    p[1] = kind;
    putLe(p + 8, frame, 4);
    putLe(p + 12, zero, 4);
    putLe(p + 16, size, 8);
    putLe(p + 24, timestamp, 8);
    putLe(p + 32, offset, 8);
}

inline QdxRecord QdxRecord::load(const uint8_t* p)
{
    QdxRecord r;
    r.letter = p[0];
    r.kind = p[1];
    r.frame = (uint32_t)getLe(p + 8, 4);
    r.zero = (uint32_t)getLe(p + 12, 4);
    r.size = getLe(p + 16, 8);
    r.timestamp = getLe(p + 24, 8);
    r.offset = getLe(p + 32, 8);
    return r;
}

// Splits an Annex-B frame into NAL units; three- and four-byte start codes
// are both recognised. Calls f(nal, len) for each non-empty unit, trailing
// zero bytes (part of the next start code) removed. Returns false when the
// data does not begin with a start code.
template <typename F>
bool forEachNal(const uint8_t* p, size_t n, F f)
{
    auto startCodeAt = [&](size_t i) -> size_t {
        if (i + 3 <= n && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
            return 3;
        if (i + 4 <= n && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1)
            return 4;
        return 0;
    };
    size_t sc = startCodeAt(0);
    if (!sc)
        return false;
    size_t begin = sc;
    size_t i = begin;
    while (true) {
        // Find the next 00 00 01; a zero in front of it belongs to a four-byte start code.
        size_t next = n;
        size_t nextBegin = n;
        for (size_t k = i; k + 3 <= n; ++k) {
            if (p[k + 2] > 1) {
                k += 2;
                continue;
            }
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
                next = k;
                nextBegin = k + 3;
                break;
            }
        }
        size_t end = next;
        while (end > begin && p[end - 1] == 0)
            --end;
        if (end > begin)
            f(p + begin, end - begin);
        if (next == n)
            break;
        begin = i = nextBegin;
    }
    return true;
}

}  // namespace qmp4
