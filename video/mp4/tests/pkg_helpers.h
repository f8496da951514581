// Synthetic frames and file inspection for the package, reader and index tests.
#pragma once

#include "Qmp4pkg/Qmp4pkg.h"
#include "box.h"
#include "mp4reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace h {

using t::Bytes;

// Small NAL units with the right headers; their payload is not decodable,
// the structure is what these tests look at.
inline Bytes sps() { return {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80}; }
inline Bytes pps() { return {0x68, 0xCE, 0x3C, 0x80}; }
inline Bytes aud() { return {0x09, 0xF0}; }
inline Bytes sei() { return {0x06, 0x05, 0x01, 0xAA, 0x80}; }
// Fills n bytes with the tag, so tests can tell slices apart, then sets the header; n must be at
// least 2. The low five bits of 0x65 give type 5, and the top bit of 0x88 marks the first slice of
// a picture.
inline Bytes idr(uint8_t tag, size_t n = 20)
{
    Bytes b(n, tag);
    b[0] = 0x65;
    b[1] = 0x88;
    return b;
}
// Like idr, but the low five bits of 0x41 give type 1, a slice that is not a key picture.
inline Bytes slice(uint8_t tag, size_t n = 12)
{
    Bytes b(n, tag);
    b[0] = 0x41;
    b[1] = 0x9A;
    return b;
}

// Annex-B frame; threeByte selects 00 00 01 for the units whose index is set.
inline Bytes annexB(std::initializer_list<Bytes> nals, uint32_t threeByteMask = 0)
{
    Bytes out;
    int i = 0;
    for (const Bytes& n : nals) {
        // Bit i of the mask belongs to the i-th unit counted from 0, so 1u << 5 shortens the start
        // code of the sixth unit.
        if (threeByteMask & (1u << i))
            out.insert(out.end(), {0, 0, 1});
        else
            out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
        ++i;
    }
    return out;
}

// 43 bytes in all: start codes of 3 * 4, an SPS of 7, a PPS of 4 and an IDR slice of 20.
inline Bytes keyFrame(uint8_t tag = 1) { return annexB({sps(), pps(), idr(tag)}); }
inline Bytes pFrame(uint8_t tag = 2) { return annexB({slice(tag)}); }

// Holds one open package for a scope. Tests read the finished files after the scope ends, because
// closing is what completes them.
struct Pkg {
    QpPackage* p = nullptr;
    Pkg(const std::string& mp4, const char* qdx, uint32_t codec, bool video, bool audio, uint32_t word = 0,
        float fps = 25, const QpAudioInfo* ai = nullptr)
    {
        QpPackageInfo info;
        std::memset(&info, 0, sizeof info);
        info.width = 640;
        info.height = 480;
        info.fps = fps;
        info.audioInfo = ai;
        info.moovWord = word;
        // On failure p stays null, so a test checks p before it feeds frames.
        p = QP_OpenPackage(&info, video, audio, mp4.c_str(), qdx, codec, 0);
    }
    ~Pkg() { close(); }
    void close()
    {
        QP_ClosePackage(p);
        // Clearing p makes a second close harmless: after an explicit close the destructor passes
        // null, which QP_ClosePackage accepts.
        p = nullptr;
    }
    int video(const Bytes& f, uint64_t ts = 0, int type = 1)
    {
        QpFrameRecord r{};
        r.type = type;
        r.data = f.data();
        r.size = (int32_t)f.size();
        r.timestamp = ts;
        return QP_PackageOneFrame(p, &r);
    }
    int audio(const Bytes& f, uint64_t ts = 0)
    {
        QpFrameRecord r{};
        r.type = 2;
        r.data = f.data();
        r.size = (int32_t)f.size();
        r.timestamp = ts;
        return QP_PackageOneFrame(p, &r);
    }
};

struct Top {
    std::string type;
    int64_t start;
    int64_t size;
};

// Steps from box to box by taking each end as the next start, until no further header can be read.
// A file that cannot be opened gives an empty list, so check the size before indexing.
inline std::vector<Top> topBoxes(const std::string& path)
{
    std::vector<Top> out;
    auto s = qmp4::ByteStream::openFile(path.c_str(), qmp4::kRead);
    if (!s)
        return out;
    int64_t size = s->size(), pos = 0;
    qmp4::BoxHeader b;
    while (qmp4::readBoxHeader(*s, pos, size, b)) {
        out.push_back({b.type, b.start, b.end - b.start});
        pos = b.end;
    }
    return out;
}

inline qmp4::Movie movie(const std::string& path)
{
    qmp4::Movie m;
    auto s = qmp4::ByteStream::openFile(path.c_str(), qmp4::kRead);
    if (!s)
        return m;
    int64_t size = s->size();
    qmp4::parseMovie(*s, size, m);
    // Tracks are finished only after the whole movie is parsed, and each one is given the file
    // size.
    for (auto& t : m.tracks)
        qmp4::finishTrack(t, size);
    return m;
}

// Expands the run-length pairs of count and duration into one entry per sample: {2, 3600}, {1,
// 45000} becomes 3600, 3600, 45000.
inline std::vector<uint32_t> durations(const qmp4::ReaderTrack& t)
{
    std::vector<uint32_t> d;
    for (const auto& r : t.stts)
        for (uint32_t i = 0; i < r.first; ++i)
            d.push_back(r.second);
    return d;
}

// Reads n bytes, at most 8, with the last one as the most significant: 2C 00 gives 44. The caller
// makes sure that at + n is inside b.
inline uint64_t le(const Bytes& b, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + (size_t)i];
    return v;
}

inline uint32_t be32(const Bytes& b, size_t at)
{
    // The casts come before the shifts so that a first byte of 0x80 or more does not shift into
    // the sign bit of an int.
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

}  // namespace h
