/*
 * Opens an MP4 file and hands out its video and audio frames by number, ready for a decoder.
 * parseMovie walks the box tree and copies the sample tables into one ReaderTrack per trak;
 * finishTrack must then run, because it flattens those tables into the per-sample offsets and
 * times that every frame read and search relies on. QP_OpenUnpkg does both, prepares the parameter
 * sets and sizes two buffers kept in the QpUnpkg handle. QP_UnpkgOneFrame reads one sample into
 * the matching buffer, turning video NAL lengths into start codes and putting an ADTS header
 * before AAC. Frame numbers are 1-based in the C interface, while the tables behind them are
 * indexed from 0.
 */
#include "mp4reader.h"

#include "Qmp4pkg/Qmp4pkg.h"
#include "box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace qmp4 {

namespace {

constexpr size_t kMaxTracks = 4;
constexpr size_t kMaxConfig = 0xFFFF;

// Reads a whole (small) box payload into memory, bounded.
bool readPayload(ByteStream& s, const BoxHeader& h, std::vector<uint8_t>& out, size_t maxLen)
{
    int64_t len = h.end - h.payload;
    if (len < 0 || (uint64_t)len > maxLen)
        return false;
    out.resize((size_t)len);
    if (s.seek(h.payload, 0) != h.payload)
        return false;
    return s.read(out.data(), out.size()) == out.size();
}

// Count of table entries that really fit the box.
uint32_t boundedCount(uint32_t count, const BoxHeader& h, int64_t at, uint32_t entrySize)
{
    // Callers pass the position just after the count field, so room is what is left for entries. A
    // count of 1000000 with 80 bytes left and 8-byte entries comes back as 10, which keeps a
    // damaged count from driving a huge resize.
    int64_t room = h.end - at;
    if (room <= 0)
        return 0;
    return (uint32_t)std::min<uint64_t>(count, (uint64_t)room / entrySize);
}

// Depends on t.kind being set already, since the video and audio sample entries have different
// layouts. For any other kind only the entry type is kept.
void parseStsd(ByteStream& s, const BoxHeader& box, ReaderTrack& t)
{
    s.seek(box.payload, 0);
    s.rb32();
    uint32_t count = s.rb32();
    int64_t pos = box.payload + 8;
    for (uint32_t i = 0; i < count && i < 8; ++i) {
        BoxHeader e;
        if (!readBoxHeader(s, pos, box.end, e))
            return;
        pos = e.end;
        if (i > 0)
            continue;  // the first entry describes the track
        std::memcpy(t.entryType, e.type, 4);
        s.seek(e.payload, 0);
        uint8_t skip[36];
        s.read(skip, 6);
        s.rb16();  // data reference index
        int64_t children;
        if (t.kind == 1) {
            s.read(skip, 16);
            t.width = s.rb16();
            t.height = s.rb16();
            s.read(skip, 14);
            s.read(skip, 32);
            s.read(skip, 4);
            // The fixed part of a video entry is 78 bytes: 8 common ones, then 16 + 2 + 2 + 14 +
            // 32 + 4. Child boxes are located from the payload start, not from where the stream
            // happens to stand.
            children = e.payload + 78;
        } else if (t.kind == 2) {
            uint16_t version = s.rb16();
            s.read(skip, 6);
            t.channels = s.rb16();
            s.rb16();
            s.read(skip, 4);
            // The rate is stored as 16.16 fixed point; this takes the whole part and the next read
            // drops the fraction.
            t.sampleRate = s.rb16();
            s.rb16();
            // The plain audio entry takes 28 bytes. QuickTime versions 1 and 2 put 16 or 36 more
            // bytes before the child boxes, and without this shift the first child header would be
            // read from the middle of those fields.
            children = e.payload + 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
        } else {
            continue;
        }
        // Children of the entry (configuration boxes); "wave" of QuickTime
        // files holds the esds one level down.
        int64_t cpos = children;
        int64_t cend = e.end;
        int guard = 0;
        BoxHeader c;
        while (guard++ < 64 && readBoxHeader(s, cpos, cend, c)) {
            if (c.is("avcC") || c.is("hvcC") || c.is("hev1")) {
                std::vector<uint8_t> cfg;
                if (readPayload(s, c, cfg, kMaxConfig))
                    t.config = std::move(cfg);
            } else if (c.is("esds")) {
                std::vector<uint8_t> p;
                if (readPayload(s, c, p, 1 << 16))
                    t.esds = parseEsds(p.data(), p.size());
            } else if (c.is("wave")) {
                // Descends by replacing the range being walked, so boxes that follow "wave" in the
                // entry are not visited. The guard counter bounds the total number of steps across
                // both levels.
                cend = c.end;
                cpos = c.payload;
                continue;
            }
            cpos = c.end;
        }
    }
}

// Only collects the raw tables; the boxes may come in any order because they are combined later in
// finishTrack. Each step takes the next position from the box header before reading the body, so a
// table cut short by boundedCount does not disturb the walk.
void parseStbl(ByteStream& s, const BoxHeader& stbl, ReaderTrack& t)
{
    int64_t pos = stbl.payload;
    BoxHeader h;
    while (readBoxHeader(s, pos, stbl.end, h)) {
        pos = h.end;
        if (h.is("stsd")) {
            parseStsd(s, h, t);
            continue;
        }
        s.seek(h.payload, 0);
        if (h.is("stts")) {
            s.rb32();
            uint32_t n = boundedCount(s.rb32(), h, h.payload + 8, 8);
            t.stts.resize(n);
            for (auto& r : t.stts) {
                r.first = s.rb32();
                r.second = s.rb32();
            }
        } else if (h.is("stss")) {
            s.rb32();
            uint32_t n = boundedCount(s.rb32(), h, h.payload + 8, 4);
            t.hasStss = true;
            t.stss.resize(n);
            for (auto& v : t.stss)
                v = s.rb32();
        } else if (h.is("stsc")) {
            s.rb32();
            uint32_t n = boundedCount(s.rb32(), h, h.payload + 8, 12);
            t.stsc.resize(n);
            for (auto& e : t.stsc) {
                e[0] = s.rb32();
                e[1] = s.rb32();
                e[2] = s.rb32();
            }
        } else if (h.is("stsz")) {
            s.rb32();
            t.fixedSize = s.rb32();
            t.stszCount = s.rb32();
            // A non-zero fixed size means no table follows. sizes then stays empty and stszCount
            // is the only record of how many samples there are.
            if (t.fixedSize == 0) {
                uint32_t n = boundedCount(t.stszCount, h, h.payload + 12, 4);
                t.sizes.resize(n);
                for (auto& v : t.sizes)
                    v = s.rb32();
            }
        } else if (h.is("stco") || h.is("co64")) {
            bool wide = h.is("co64");
            s.rb32();
            uint32_t n = boundedCount(s.rb32(), h, h.payload + 8, wide ? 8 : 4);
            t.chunkOffsets.resize(n);
            for (auto& v : t.chunkOffsets)
                v = wide ? s.rb64() : s.rb32();
        }
    }
}

void parseTrak(ByteStream& s, const BoxHeader& trak, ReaderTrack& t)
{
    int64_t pos = trak.payload;
    BoxHeader h;
    while (readBoxHeader(s, pos, trak.end, h)) {
        pos = h.end;
        if (h.is("tkhd")) {
            s.seek(h.payload, 0);
            uint8_t version = s.r8();
            s.rb24();
            // Version 1 boxes hold 64-bit times and durations, version 0 boxes 32-bit ones. The
            // track id sits after the two times, so the version decides where it is found.
            if (version == 1) {
                s.rb64();
                s.rb64();
                t.id = s.rb32();
                s.rb32();
                s.rb64();
            } else {
                s.rb32();
                s.rb32();
                t.id = s.rb32();
                s.rb32();
                s.rb32();
            }
            // Skips 16 bytes of reserved, layer, group and volume fields and the 36-byte matrix.
            // Width and height follow as 16.16 fixed point, hence the shift by 16.
            uint8_t skip[52];
            s.read(skip, 52);
            t.width = s.rb32() >> 16;
            t.height = s.rb32() >> 16;
        } else if (h.is("mdia")) {
            int64_t mpos = h.payload;
            BoxHeader m;
            while (readBoxHeader(s, mpos, h.end, m)) {
                mpos = m.end;
                if (m.is("mdhd")) {
                    s.seek(m.payload, 0);
                    uint8_t version = s.r8();
                    s.rb24();
                    if (version == 1) {
                        s.rb64();
                        s.rb64();
                        t.timescale = s.rb32();
                        t.mediaDuration = s.rb64();
                    } else {
                        s.rb32();
                        s.rb32();
                        t.timescale = s.rb32();
                        t.mediaDuration = s.rb32();
                    }
                } else if (m.is("minf")) {
                    // First the media kind, then the sample tables.
                    int64_t ipos = m.payload;
                    BoxHeader c;
                    while (readBoxHeader(s, ipos, m.end, c)) {
                        ipos = c.end;
                        if (c.is("vmhd"))
                            t.kind = 1;
                        else if (c.is("smhd"))
                            t.kind = 2;
                    }
                    // The second walk is needed because parseStsd picks the entry layout by
                    // t.kind, and the box that sets the kind may stand after stbl.
                    ipos = m.payload;
                    while (readBoxHeader(s, ipos, m.end, c)) {
                        ipos = c.end;
                        if (c.is("stbl"))
                            parseStbl(s, c, t);
                    }
                }
            }
        }
    }
}

}  // namespace

// Fills movie from the first moov found at the top level, wherever it lies in the file; later ones
// are skipped. Returns whether one was found, which says nothing about usable tracks. The tables
// are still raw afterwards, so the caller has to run finishTrack on each track.
bool parseMovie(ByteStream& s, int64_t size, Movie& movie)
{
    int64_t pos = 0;
    BoxHeader h;
    while (pos < size && readBoxHeader(s, pos, size, h)) {
        pos = h.end;
        if (!h.is("moov") || movie.hasMoov)
            continue;
        movie.hasMoov = true;
        int64_t mpos = h.payload;
        BoxHeader c;
        while (readBoxHeader(s, mpos, h.end, c)) {
            mpos = c.end;
            if (c.is("mvhd")) {
                s.seek(c.payload, 0);
                uint8_t version = s.r8();
                s.rb24();
                if (version == 1) {
                    s.rb64();
                    s.rb64();
                    movie.timescale = s.rb32();
                    movie.duration = s.rb64();
                } else {
                    s.rb32();
                    s.rb32();
                    movie.timescale = s.rb32();
                    movie.duration = s.rb32();
                }
            } else if (c.is("trak")) {
                if (movie.tracks.size() >= kMaxTracks)
                    continue;
                movie.tracks.emplace_back();
                parseTrak(s, c, movie.tracks.back());
            } else if (c.is("udta")) {
                // Our kind table: a full-box header, a zero word, a count and
                // the bytes. Other writers' udta is a container, skipped here.
                s.seek(c.payload, 0);
                uint32_t vf = s.rb32();
                uint32_t zero = s.rb32();
                uint32_t n = s.rb32();
                // The three words read above take 12 bytes, so a payload of 112 bytes allows at
                // most 100 kinds. The bound is checked before the resize, and a short read empties
                // the list instead of leaving it half filled.
                if (vf == 0 && zero == 0 && c.end - c.payload >= 12 && n <= (uint64_t)(c.end - c.payload - 12)) {
                    movie.kinds.resize(n);
                    if (s.read(movie.kinds.data(), n) != n)
                        movie.kinds.clear();
                }
            }
        }
    }
    for (size_t i = 0; i < movie.tracks.size(); ++i) {
        // With several tracks of the same kind the last one wins. The result is kept as an index
        // into tracks.
        if (movie.tracks[i].kind == 1)
            movie.video = (int)i;
        else if (movie.tracks[i].kind == 2)
            movie.audio = (int)i;
    }
    return movie.hasMoov;
}

// n is 1-based. A number outside the table gives 0, which the frame reader rejects as too small.
uint32_t ReaderTrack::sampleSize(uint32_t n) const
{
    if (fixedSize)
        return fixedSize;
    return n >= 1 && n <= sizes.size() ? sizes[n - 1] : 0;
}

// The binary search needs stss in ascending order, which finishTrack establishes by sorting.
bool ReaderTrack::isSync(uint32_t n) const { return std::binary_search(stss.begin(), stss.end(), n); }

// Used to size the read buffers, so it looks only at samples that can be requested. It needs
// frames and fileSize from finishTrack. A sample whose stated size exceeds the file does not fit
// the buffer, and QP_UnpkgOneFrame refuses it.
uint32_t ReaderTrack::largestSample() const
{
    uint32_t m = 0;
    if (fixedSize)
        m = frames ? fixedSize : 0;
    else
        for (uint32_t i = 0; i < frames && i < sizes.size(); ++i)
            m = std::max(m, sizes[i]);
    // No sample is larger than the file that holds it.
    return (uint32_t)std::min<uint64_t>(m, fileSize);
}

// Turns the run-length tables into flat arrays. The frame count is the smaller of what stts and
// the sizes allow: 300 samples in stts but 298 sizes give 298 frames, so every frame number up to
// frames has a size, an offset and a time.
void finishTrack(ReaderTrack& t, int64_t fileSize)
{
    t.fileSize = (uint64_t)std::max<int64_t>(fileSize, 0);
    uint64_t total = 0;
    for (const auto& r : t.stts)
        total += r.first;
    // The sizes table bounds the count; a fixed size bounds it by the file.
    uint64_t bySize = t.fixedSize ? std::min<uint64_t>(t.stszCount, (uint64_t)std::max<int64_t>(fileSize, 0) / t.fixedSize)
                                  : t.sizes.size();
    t.frames = (uint32_t)std::min<uint64_t>(total, bySize);
    std::sort(t.stss.begin(), t.stss.end());

    t.offsets.assign(t.frames, 0);
    if (!t.chunkOffsets.empty() && !t.stsc.empty()) {
        uint32_t sample = 0;
        // Each stsc entry holds from its first chunk up to the first chunk of the next entry, and
        // the last one holds to the end. With {1, 3} followed by {3, 2}, chunks 1 and 2 carry
        // samples 1-3 and 4-6, and from chunk 3 on there are two per chunk. Entries with no
        // samples or an empty chunk range are passed over.
        for (size_t e = 0; e < t.stsc.size() && sample < t.frames; ++e) {
            uint32_t first = std::max<uint32_t>(t.stsc[e][0], 1);
            uint32_t spc = t.stsc[e][1];
            uint64_t last = e + 1 < t.stsc.size() ? (uint64_t)t.stsc[e + 1][0] : UINT64_MAX;
            if (spc == 0 || last <= first)
                continue;
            for (uint64_t chunk = first; chunk < last && sample < t.frames; ++chunk) {
                // Chunk numbers are 1-based and first is at least 1, so the subtraction cannot go
                // below 0; numbers past the table are held at its last entry. Within a chunk the
                // samples lie back to back, so off grows by each sample size.
                uint64_t off = t.chunkOffsets[(size_t)std::min<uint64_t>(chunk, t.chunkOffsets.size()) - 1];
                for (uint32_t k = 0; k < spc && sample < t.frames; ++k) {
                    t.offsets[sample] = off;
                    off += t.sampleSize(sample + 1);
                    ++sample;
                }
                // Chunks past the table all repeat its last offset; stop
                // instead of walking them when nothing new can come.
                if (chunk >= t.chunkOffsets.size() && e + 1 >= t.stsc.size() && chunk > t.chunkOffsets.size() + t.frames)
                    break;
            }
        }
    }

    // times[k] is the start in milliseconds of sample k + 1, and the extra last element is the end
    // of the final sample. Searches over start times must leave that element out.
    t.times.assign((size_t)t.frames + 1, 0);
    uint64_t sum = 0;
    uint32_t k = 0;
    uint32_t scale = t.timescale ? t.timescale : (t.sampleRate ? t.sampleRate : 90000);
    for (const auto& r : t.stts) {
        for (uint32_t i = 0; i < r.first && k < t.frames; ++i) {
            sum += r.second;
            ++k;
            // The sum stays in ticks and is scaled afresh each time, so rounding does not build
            // up. At scale 90000 with a duration of 3003 the times are 33, 66 and 100, while
            // adding up rounded 33s would give 99. The 128-bit product keeps the multiplication by
            // 1000 from overflowing.
            t.times[k] = (uint64_t)((unsigned __int128)sum * 1000 / scale);
        }
        if (k >= t.frames)
            break;
    }
}

// Works in place because a 4-byte length and a 4-byte start code take the same room: 00 00 00 02
// 67 42 becomes 00 00 00 01 67 42. On false the units before the bad one are already rewritten, so
// the buffer must not be used. With clampLast, a last unit that runs past the end is cut to fit
// and one to three stray trailing bytes are accepted.
bool lengthsToStartCodes(uint8_t* p, size_t n, bool hevc, bool* hasParams, bool clampLast)
{
    size_t i = 0;
    bool params = false;
    while (i + 4 <= n) {
        uint32_t len = (uint32_t)p[i] << 24 | (uint32_t)p[i + 1] << 16 | (uint32_t)p[i + 2] << 8 | p[i + 3];
        if (len & 0x80000000u)
            return false;
        if (len > n - i - 4) {
            if (!clampLast)
                return false;
            len = (uint32_t)(n - i - 4);
        }
        p[i] = p[i + 1] = p[i + 2] = 0;
        p[i + 3] = 1;
        if (len > 0) {
            uint8_t h = p[i + 4];
            // Looks for NAL types that show the frame brings its own parameter sets: VPS (32) or
            // SPS (33) for HEVC, SPS (7) for H.264. A first byte of 0x67 gives 7 after masking.
            // The HEVC type sits one bit higher, so 32 appears as 0x40.
            if (hevc ? ((h & 0x7E) == 0x40 || (h & 0x7E) == 0x42) : (h & 0x1F) == 7)
                params = true;
        }
        i += 4 + len;
    }
    if (i != n && !clampLast)
        return false;
    if (hasParams)
        *hasParams = params;
    return true;
}

// Turns the avcC or hvcC record into parameter sets with start codes. Every read is bounds-checked
// through ok; when the record ends early the loops stop and the sets gathered so far are returned,
// without the one that was cut.
std::vector<uint8_t> configToAnnexB(const std::vector<uint8_t>& c, bool hevc)
{
    std::vector<uint8_t> out;
    static const uint8_t sc[4] = {0, 0, 0, 1};
    size_t i = 0;
    auto u8 = [&](bool& ok) -> uint32_t {
        if (i >= c.size()) {
            ok = false;
            return 0;
        }
        return c[i++];
    };
    bool ok = true;
    auto nal = [&](bool keep) {
        uint32_t len = u8(ok) << 8;
        len |= u8(ok);
        if (!ok || len > c.size() - i) {
            ok = false;
            return;
        }
        if (keep) {
            out.insert(out.end(), sc, sc + 4);
            out.insert(out.end(), c.begin() + (long)i, c.begin() + (long)(i + len));
        }
        i += len;
    };
    if (!hevc) {
        if (c.size() < 6)
            return out;
        // Byte 5 of avcC holds the SPS count in its low five bits, and the PPS count follows the
        // last SPS. All SPS entries must be stepped over even when not kept, or the PPS count
        // would be read from the wrong place.
        i = 5;
        uint32_t nsps = u8(ok) & 0x1F;
        for (uint32_t k = 0; k < nsps && ok; ++k)
            nal(k + 1 == nsps);  // only the last SPS goes in front of key frames
        uint32_t npps = u8(ok);
        for (uint32_t k = 0; k < npps && ok; ++k)
            nal(true);
    } else {
        if (c.size() < 23)
            return out;
        // Byte 22 of hvcC is the number of arrays. Each array has a type byte and a 16-bit count
        // before its units; the type is skipped, so the units come out in record order.
        i = 22;
        uint32_t arrays = u8(ok);
        for (uint32_t a = 0; a < arrays && ok; ++a) {
            u8(ok);
            uint32_t cnt = u8(ok) << 8;
            cnt |= u8(ok);
            for (uint32_t k = 0; k < cnt && ok; ++k)
                nal(true);
        }
    }
    return out;
}

}  // namespace qmp4

using namespace qmp4;

// The handle behind the C interface. video and audio point into movie.tracks, so that vector must
// not grow or shrink once they are set. vbuf starts with a copy of params and each video sample is
// read in right behind it, so a key frame can be returned with its parameter sets as one block
// without copying.
struct QpUnpkg {
    std::unique_ptr<ByteStream> stream;
    Movie movie;
    ReaderTrack* video = nullptr;
    ReaderTrack* audio = nullptr;
    bool hevc = false;
    std::vector<uint8_t> params;
    std::vector<uint8_t> vbuf;
    std::vector<uint8_t> abuf;
    int audioCodec = -1;
    bool rawAac = false;
    bool useKinds = false;
};

static int audioCodecOf(const char* type)
{
    // The position in this list is the codec number kept in audioCodec. QP_UnpkgOneFrame tests for
    // 3, mp4a, to decide on ADTS, so reordering the list would break that.
    static const char* kTypes[4] = {"samr", "alaw", "ulaw", "mp4a"};
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(type, kTypes[i], 4) == 0)
            return i;
    return -1;
}

static void copyType(char out[7], const char* in)
{
    std::memset(out, 0, 7);
    std::memcpy(out, in, 4);
}

extern "C" {

QMP4PKG_API QpUnpkg* QP_OpenUnpkg(const char* path, QpUnpkgInfo* info, int32_t)
{
    if (!info)
        return nullptr;
    // info is both input and output: this flag has to be read before the structure is cleared.
    const bool rawAac = info->rawAac != 0;
    std::memset(info, 0, sizeof(*info));
    auto u = std::make_unique<QpUnpkg>();
    u->rawAac = rawAac;
    u->stream = ByteStream::openFile(path, kRead);
    if (!u->stream)
        return nullptr;
    int64_t size = u->stream->size();
    if (size <= 0 || !parseMovie(*u->stream, size, u->movie))
        return nullptr;
    for (auto& t : u->movie.tracks)
        finishTrack(t, size);
    if (u->movie.video >= 0 && u->movie.tracks[u->movie.video].frames > 0)
        u->video = &u->movie.tracks[u->movie.video];
    if (u->movie.audio >= 0 && u->movie.tracks[u->movie.audio].frames > 0)
        u->audio = &u->movie.tracks[u->movie.audio];
    if (!u->video && !u->audio)
        return nullptr;
    if (ReaderTrack* v = u->video) {
        if (v->config.empty())
            return nullptr;
        u->hevc = std::memcmp(v->entryType, "hev1", 4) == 0 || std::memcmp(v->entryType, "hvc1", 4) == 0;
        u->params = configToAnnexB(v->config, u->hevc);
        // Room for the parameter sets followed by the largest sample. Twice the record size is
        // enough for the sets, since each one only trades its 2-byte length for a 4-byte start
        // code.
        u->vbuf.resize((size_t)v->largestSample() + 2 * v->config.size() + 8);
        std::memcpy(u->vbuf.data(), u->params.data(), u->params.size());
        if (std::find(u->movie.kinds.begin(), u->movie.kinds.end(), 2) != u->movie.kinds.end()) {
            u->useKinds = true;
            info->hasKind2 = 1;
        }
        copyType(info->videoType, v->entryType);
        info->width = v->width;
        info->height = v->height;
        info->videoFrames = v->frames;
        if (v->mediaDuration) {
            // Frames per second is frames * timescale / duration. For 300 frames at timescale
            // 90000 and duration 900900 the divisor is 900, leaving 30000 / 1001, about 29.97.
            uint64_t a = (uint64_t)v->frames * v->timescale, b = v->mediaDuration;
            uint64_t g = std::gcd(a, b);
            info->fps = (double)(a / g) / (double)(b / g);
        }
    }
    if (ReaderTrack* a = u->audio) {
        u->audioCodec = audioCodecOf(a->entryType);
        u->abuf.resize((size_t)a->largestSample() + 32);
        copyType(info->audioType, a->entryType);
        info->audioFrames = a->frames;
    }
    return u.release();
}

// The return value only says that out was given; whether the file could be opened is in out[0].
// Closing a null handle is harmless, so the failed case needs no branch.
QMP4PKG_API int32_t QP_CheckFile(const char* path, int32_t out[2])
{
    if (!out)
        return 0;
    QpUnpkgInfo info;
    std::memset(&info, 0, sizeof(info));
    QpUnpkg* u = QP_OpenUnpkg(path, &info, 0);
    out[0] = u ? 1 : 0;
    out[1] = 0;
    QP_CloseUnpkg(u);
    return 1;
}

static void clearOut(QpReadRequest* r)
{
    r->data = nullptr;
    r->size = 0;
    r->timestamp = 0;
    r->kind = 0;
}

// Reads frame r->frame of the video (type 1) or audio (type 2) track. r->data points into the
// handle's own buffer, so it holds only until the next read of the same type or until the handle
// is closed. Every failure with a non-null request clears the outputs, so no stale pointer is
// left; an unknown type also clears them but returns 1.
QMP4PKG_API int32_t QP_UnpkgOneFrame(QpUnpkg* u, QpReadRequest* r)
{
    if (!r)
        return MP4_RET_BAD_ARG;
    if (!u || r->frame == 0) {
        clearOut(r);
        return MP4_RET_BAD_ARG;
    }
    if (r->type != 1 && r->type != 2) {
        clearOut(r);
        return 1;
    }
    ReaderTrack* t = r->type == 1 ? u->video : u->audio;
    if (!t) {
        clearOut(r);
        return 0;
    }
    if (r->frame < 0 || (uint32_t)r->frame > t->frames) {
        clearOut(r);
        return MP4_RET_FRAME_RANGE;
    }
    const uint32_t n = (uint32_t)r->frame;
    const uint32_t size = t->sampleSize(n);
    const int64_t off = (int64_t)t->offsets[n - 1];
    if (r->type == 1) {
        const size_t plen = u->params.size();
        // A video sample needs at least one 4-byte length. The buffer check comes before the read
        // because largestSample caps sizes by the file, so a stated size may exceed the buffer.
        if (size < 4 || plen + size > u->vbuf.size() || u->stream->seek(off, 0) != off ||
            u->stream->read(u->vbuf.data() + plen, size) != size) {
            clearOut(r);
            return 0;
        }
        bool hasParams = false;
        if (!lengthsToStartCodes(u->vbuf.data() + plen, size, u->hevc, &hasParams)) {
            clearOut(r);
            return MP4_RET_BAD_FRAME;
        }
        bool sync = t->isSync(n);
        // The copy of the parameter sets at the front of vbuf is included only for key frames that
        // lack their own. Otherwise data starts behind it, and the prefix stays intact for later
        // frames.
        if (sync && !hasParams) {
            r->data = u->vbuf.data();
            r->size = (int32_t)(plen + size);
        } else {
            r->data = u->vbuf.data() + plen;
            r->size = (int32_t)size;
        }
        r->timestamp = t->times[n - 1];
        if (u->useKinds)
            r->kind = n <= u->movie.kinds.size() ? u->movie.kinds[n - 1] : 0;
        else
            r->kind = sync ? 1 : 0;
        return 1;
    }
    const bool adts = u->audioCodec == 3 && !u->rawAac;
    // The payload is read 7 bytes into the buffer, leaving room for the ADTS header to be written
    // in front of it afterwards. Other codecs, and AAC when rawAac is set, start at 0.
    const size_t at = adts ? 7 : 0;
    if (size == 0 || at + size > u->abuf.size() || u->stream->seek(off, 0) != off ||
        u->stream->read(u->abuf.data() + at, size) != size) {
        clearOut(r);
        return 0;
    }
    if (adts) {
        const EsdsInfo& e = t->esds;
        // The esds values take precedence over those of the sample entry. Without a usable object
        // type 2, AAC LC, is assumed.
        int sf = e.valid ? e.sfIndex : sampleRateIndex(t->sampleRate);
        int ch = e.valid ? e.channels : t->channels;
        int ot = e.valid && e.objectType > 0 ? e.objectType : 2;
        writeAdts(u->abuf.data(), ot, sf, ch, (int)size);
    }
    r->data = u->abuf.data();
    r->size = (int32_t)(size + at);
    r->timestamp = t->times[n - 1];
    r->kind = 0;
    return 1;
}

// Direction 0 finds the nearest key frame strictly before frame, any other value the nearest
// strictly after; frame 0 asks for the first one. With key frames 1, 31 and 61, frame 31 gives 1
// backwards and 61 forwards, and frame 1 backwards gives -1.
QMP4PKG_API int32_t QP_UnpkgKeyFrame(QpUnpkg* u, uint32_t frame, int32_t direction)
{
    if (!u || !u->video)
        return -2;
    const ReaderTrack& v = *u->video;
    if (frame > v.frames || v.stss.empty())
        return -1;
    if (frame == 0)
        return (int32_t)v.stss.front();
    if (direction == 0) {
        auto it = std::lower_bound(v.stss.begin(), v.stss.end(), frame);
        if (it == v.stss.begin())
            return -1;
        // The star is a dereference whose result is cast, not a multiplication.
        return (int32_t) * (it - 1);
    }
    auto it = std::upper_bound(v.stss.begin(), v.stss.end(), frame);
    return it == v.stss.end() ? -1 : (int32_t)*it;
}

// Finds the key frame strictly before frame and, when kinds are in use, the latest frame of kind 2
// after that key and up to frame itself. With keys 1 and 31 and kind 2 at 36, frame 40 gives 31
// and 36. kind2Out is 0 when there is none.
QMP4PKG_API int32_t QP_UpkVIdrFrameNo(QpUnpkg* u, int32_t frame, int32_t* keyOut, int32_t* kind2Out)
{
    if (!u || !u->video || frame <= 0 || !keyOut || !kind2Out || (uint32_t)frame > u->video->frames)
        return -2;
    int32_t key = QP_UnpkgKeyFrame(u, (uint32_t)frame, 0);
    if (key < 0) {
        *keyOut = key;
        *kind2Out = 0;
        return -1;
    }
    *kind2Out = 0;
    if (u->useKinds)
        for (int32_t m = frame; m > key; --m)
            if ((size_t)m <= u->movie.kinds.size() && u->movie.kinds[m - 1] == 2) {
                *kind2Out = m;
                break;
            }
    *keyOut = key;
    return 1;
}

// Also returns 1 for a file without audio; the zeroed fields are then the only sign of it.
QMP4PKG_API int32_t QP_UpkGetAudioInfo(QpUnpkg* u, QpAudioInfo* info)
{
    if (!u || !info)
        return -1;
    std::memset(info, 0, sizeof(*info));
    if (const ReaderTrack* a = u->audio) {
        info->channels = (uint8_t)a->channels;
        info->sampleRate = a->sampleRate;
        info->objectType = a->esds.valid ? (uint8_t)a->esds.objectType : 0;
    }
    return 1;
}

// Finds the audio sample that belongs to a video frame: one starting at the same millisecond, else
// the last one starting before it, else the first. With audio at 0, 23 and 46, a video time of 33
// returns sample 2 and sets at to 23. A time beyond the last audio start returns -1.
QMP4PKG_API int32_t QP_PkgGetAudioSampleId(QpUnpkg* u, int32_t videoFrame, uint64_t* vt, uint64_t* at)
{
    if (!u || videoFrame <= 0)
        return -2;
    if (!u->audio || !u->video)
        return -1;
    if ((uint32_t)videoFrame > u->video->frames)
        return -1;
    uint64_t t = u->video->times[videoFrame - 1];
    const auto& times = u->audio->times;
    const auto begin = times.begin(), end = times.begin() + u->audio->frames;
    auto it = std::lower_bound(begin, end, t);
    size_t idx;
    if (it != end && *it == t) {
        idx = (size_t)(it - begin);
    } else {
        auto above = std::upper_bound(begin, end, t);
        if (above == end)
            return -1;
        idx = above == begin ? 0 : (size_t)(above - begin) - 1;
    }
    if (vt)
        *vt = t;
    if (at)
        *at = times[idx];
    return (int32_t)idx + 1;
}

QMP4PKG_API void QP_CloseUnpkg(QpUnpkg* u) { delete u; }

}  // extern "C"
