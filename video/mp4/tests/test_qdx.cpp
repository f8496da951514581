// Reading through the qdx index: the current layout as we write it, the two
// older layouts built by hand, damaged indexes, and repair failures.
#include "pkg_helpers.h"
#include "qdx.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

// Allocation watch for the memory tests: the largest single request and the
// sum of all requests while watching.
namespace alloc {
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0}, total{0};

// The counters are zeroed before watching goes on, so requests made earlier leave no trace in the
// figures.
void start()
{
    largest = 0;
    total = 0;
    watching = true;
}
void stop() { watching = false; }
}  // namespace alloc

// Replaces the global operator new for the whole test program. Library containers and the code
// under test that allocate through new are counted too, while direct malloc calls are not. The
// default array form forwards here as well.
void* operator new(size_t n)
{
    if (alloc::watching.load(std::memory_order_relaxed)) {
        // Adds up requests and takes nothing off when memory is freed, so total is the sum of all
        // requests, not the peak in use.
        alloc::total += n;
        size_t l = alloc::largest.load();
        // A failed exchange reloads l with the value another thread stored, so the loop ends once
        // the recorded maximum is at least n and a larger value is not overwritten.
        while (n > l && !alloc::largest.compare_exchange_weak(l, n)) {
        }
    }
    // A request for zero bytes must still give a non-null pointer, and malloc(0) may return null,
    // so it asks for one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The memory came from malloc, so both delete forms must hand it to free; the library's own
// versions need not match.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using h::Bytes;
using h::Pkg;

namespace {

// Writes a big-endian header field and grows the buffer with zeros when it is too short. Fields
// can therefore be put in ascending order into an empty index, and a gap between them reads as
// zero.
void put32be(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    qmp4::putBe32(b.data() + at, v);
}

// Stores one 40-byte index record at a byte position, growing the index if needed. Consecutive
// records must be placed 40 apart. The values are not checked, which lets the damaged-index tests
// write impossible ones.
void putRecord(Bytes& q, size_t at, char letter, uint8_t kind, uint32_t frame, uint64_t size, uint64_t ts,
               uint64_t off)
{
    qmp4::QdxRecord r;
    r.letter = (uint8_t)letter;
    r.kind = kind;
    r.frame = frame;
    r.size = size;
    r.timestamp = ts;
    r.offset = off;
    if (q.size() < at + 40)
        q.resize(at + 40);
    r.store(q.data() + at);
}

// An MP4 body of length-prefixed samples after 44 bytes of head; returns offsets.
std::vector<uint64_t> writeSamples(const std::string& path, const std::vector<Bytes>& nals)
{
    Bytes f(44, 0);
    std::vector<uint64_t> offs;
    for (const Bytes& n : nals) {
        offs.push_back(f.size());
        Bytes len(4);
        qmp4::putBe32(len.data(), (uint32_t)n.size());
        f.insert(f.end(), len.begin(), len.end());
        f.insert(f.end(), n.begin(), n.end());
    }
    t::writeFile(path, f);
    return offs;
}

TEST(OlderLayouts, layoutBKeepsItsRecordsFrom128)
{
    auto offs = writeSamples("b.mp4", {h::idr(1), h::slice(2)});
    Bytes q;
    put32be(q, 0, 0x01000001);
    std::memcpy(q.data() + 4, "\0\0\0\0", 4);
    // This put grows q to 12 bytes, so the codec name copied over it next lands inside the buffer.
    put32be(q, 8, 0);
    std::memcpy(q.data() + 8, "avc1", 4);
    // The rate is stored in tenths of a frame per second: 250 must come back as 25.0.
    put32be(q, 12, 250);
    put32be(q, 16, 320);
    put32be(q, 20, 240);
    Bytes params = h::annexB({h::sps(), h::pps()});
    put32be(q, 24, (uint32_t)params.size());
    // The parameter sets go in at 28, so the buffer must reach its full header length before the
    // copy. They have 100 bytes of room before the first record at 128.
    q.resize(128);
    std::memcpy(q.data() + 28, params.data(), params.size());
    putRecord(q, 128, 'V', 1, 1, 24, 0, offs[0]);
    putRecord(q, 168, 'V', 0, 2, 16, 40, offs[1]);
    t::writeFile("b.qdx", q);

    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("b.mp4", 0, "b.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, 2u);
    EXPECT_STREQ(fi.videoType, "avc1");
    EXPECT_EQ(fi.width, 320u);
    EXPECT_DOUBLE_EQ(fi.fps, 25.0);
    EXPECT_EQ(fi.hasAudio, 0u);
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 1;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    // A key frame comes back with the index's parameter sets in front and a start code in place of
    // the stored length. Frame 2 is no key frame and comes back alone.
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::idr(1)}));
    rq.frame = 2;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::slice(2)}));
    EXPECT_EQ(rq.timestamp, 40u);
    QP_CloseFile(x);
}

// This layout has no codec name, so the type must come back empty, and the rate sits at 4 instead
// of 12. Here 150 means 15.0 frames per second.
TEST(OlderLayouts, layoutAKeepsItsRecordsFrom64)
{
    auto offs = writeSamples("a.mp4", {h::idr(1), h::slice(2)});
    Bytes q;
    put32be(q, 0, 0x01000001);
    put32be(q, 4, 150);
    put32be(q, 8, 352);
    put32be(q, 12, 288);
    // The two parameter sets have a length each and are stored raw, one after the other from 24,
    // without start codes. The reader has to add these, since the key frame below is expected in
    // the same form as from the other layout.
    put32be(q, 16, (uint32_t)h::sps().size());
    put32be(q, 20, (uint32_t)h::pps().size());
    q.resize(64);
    std::memcpy(q.data() + 24, h::sps().data(), h::sps().size());
    std::memcpy(q.data() + 24 + h::sps().size(), h::pps().data(), h::pps().size());
    putRecord(q, 64, 'V', 1, 1, 24, 0, offs[0]);
    putRecord(q, 104, 'V', 0, 2, 16, 66, offs[1]);
    t::writeFile("a.qdx", q);

    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("a.mp4", 0, "a.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, 2u);
    EXPECT_EQ(fi.width, 352u);
    EXPECT_DOUBLE_EQ(fi.fps, 15.0);
    EXPECT_STREQ(fi.videoType, "");
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 1;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::idr(1)}));
    rq.frame = 2;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    EXPECT_EQ(rq.timestamp, 66u);
    QP_CloseFile(x);
}

// The parameter sets of the current layout start at 32, and 32 + 977 = 1009 still lies inside the
// 1024-byte header. The limit being tested is therefore tighter than the end of the header, and
// opening must fail instead of shortening the length.
TEST(DamagedIndex, parameterLengthBeyondItsAreaIsRefused)
{
    writeSamples("hostile.mp4", {h::idr(1)});
    Bytes q(1024, 0);
    q[0] = 1, q[1] = 3, q[2] = 2, q[3] = 0x0F;
    put32be(q, 4, 0x01000001);
    std::memcpy(q.data() + 12, "avc1", 4);
    put32be(q, 28, 977);
    putRecord(q, 1024, 'V', 1, 1, 24, 0, 44);
    t::writeFile("hostile.qdx", q);
    QpFileInfo fi{};
    EXPECT_EQ(QP_OpenFile("hostile.mp4", 0, "hostile.qdx", &fi, 0), nullptr);
    // The largest 32-bit length catches a bounds check that overflows: 32 + 0xFFFFFFFF wraps to 31
    // in 32 bits and would look small enough.
    put32be(q, 28, 0xFFFFFFFF);
    t::writeFile("hostile.qdx", q);
    EXPECT_EQ(QP_OpenFile("hostile.mp4", 0, "hostile.qdx", &fi, 0), nullptr);
}

// Frame counts must follow from the records present, not from the numbers written in them. Four
// records are in the file, hence the bound of 4 below; a count or a table sized by frame
// 0xFFFFFFF0 would break it.
TEST(DamagedIndex, wildFrameNumbersAndSizesStayBounded)
{
    writeSamples("wild.mp4", {h::idr(1), h::slice(2)});
    Bytes q(1024, 0);
    q[0] = 1, q[1] = 3, q[2] = 2, q[3] = 0x0F;
    put32be(q, 4, 0x01010001);
    std::memcpy(q.data() + 8, "mp4a", 4);
    std::memcpy(q.data() + 12, "avc1", 4);
    putRecord(q, 1024, 'V', 1, 1, 24, 0, 44);
    // Starts where the second sample does, at 44 + 24 = 68, but claims 2^40 bytes, far more than
    // the file holds.
    putRecord(q, 1064, 'V', 0, 0xFFFFFFF0u, 1ull << 40, 0, 68);
    // 3000000000 does not fit a signed 32-bit frame number and would turn negative if narrowed.
    putRecord(q, 1104, 'A', 0, 3000000000u, 0xFFFFFFFFFFull, 0, 44);
    // One more record-sized entry whose letter is neither 'V' nor 'A'.
    Bytes junk(40, 0xEE);
    q.insert(q.end(), junk.begin(), junk.end());
    t::writeFile("wild.qdx", q);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("wild.mp4", 0, "wild.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_LE(fi.videoFrames, 4u);
    EXPECT_LE(fi.audioFrames, 4u);
    // The results are left unchecked on purpose: each read may succeed or fail, but it has to
    // return.
    for (int type = 1; type <= 2; ++type)
        for (int n = 1; n <= 5; ++n) {
            QpReadRequest rq{};
            rq.type = type;
            rq.frame = n;
            QP_ReadFile(x, &rq);
        }
    QP_CloseFile(x);
    // Frame 1 is intact, and one usable frame is enough for the repair to succeed despite the
    // other records.
    EXPECT_EQ(QP_RepairFile("wild.mp4", "wild.qdx", "wild_fixed.mp4", "wild_fixed.qdx"), 1);
}

// One recording shared by the tests of this suite, packaged once before the first of them. The
// tests must leave rec.mp4 and rec.qdx as they are; the one that needs a damaged file writes its
// own copy.
class Recorded : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Pkg p("rec.mp4", "rec.qdx", QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
        Bytes a(320, 0xD5);
        for (int n = 1; n <= 60; ++n) {
            // Video frame n is at 1000 + (n - 1) * 40 ms and audio frame n 20 ms later, so no two
            // frames share a time. Key frames are 1 and 26, and frame 30 is the one of kind 2. The
            // expected numbers in the tests follow from this.
            uint64_t ts = 1000 + (uint64_t)(n - 1) * 40;
            bool key = n == 1 || n == 26;
            p.video(key ? h::keyFrame((uint8_t)n) : h::pFrame((uint8_t)n), ts, n == 30 ? QP_FRAME_VIDEO_KIND2 : 1);
            p.audio(a, ts + 20);
        }
    }
};

TEST_F(Recorded, keyFramesKind2AndAudioThroughTheIndex)
{
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("rec.mp4", 0, "rec.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, 60u);
    EXPECT_EQ(fi.audioFrames, 60u);
    EXPECT_EQ(fi.hasKind2, 1);
    EXPECT_STREQ(fi.audioType, "alaw");
    // The last argument chooses the direction: 0 looks back, 1 looks forward. The frame asked from
    // is not itself a candidate, which is why looking back from key frame 1 gives -1.
    EXPECT_EQ(QP_ReadKeyFrame(x, 20, 0), 1);
    EXPECT_EQ(QP_ReadKeyFrame(x, 20, 1), 26);
    EXPECT_EQ(QP_ReadKeyFrame(x, 1, 0), -1);
    EXPECT_EQ(QP_ReadKeyFrame(x, 0, 0), 1) << "frame 0 searches forward from frame 1";
    EXPECT_EQ(QP_ReadKeyFrame(nullptr, 5, 0), -2);
    int key = 0, k2 = 0;
    // Looks back from frame 40 for both kinds at once: the nearest key frame is 26 and the nearest
    // frame of kind 2 is 30.
    EXPECT_EQ(QP_ReadVIdrFrameNo(x, 40, &key, &k2), 1);
    EXPECT_EQ(key, 26);
    EXPECT_EQ(k2, 30);
    EXPECT_EQ(QP_ReadVIdrFrameNo(x, 0, &key, &k2), -2);
    uint64_t vt = 0, at = 0;
    // Video frame 11 at 1400 ms; audio frames at 1020, 1060, ...: the last before is frame 10 (1380).
    EXPECT_EQ(QP_QdxGetAudioSampleId(x, 11, &vt, &at), 10);
    EXPECT_EQ(vt, 1400u);
    EXPECT_EQ(at, 1380u);
    EXPECT_EQ(QP_QdxGetAudioSampleId(x, 1, &vt, &at), -1) << "first audio is later";
    QpAudioInfo ai{};
    EXPECT_EQ(QP_QdxGetAudioInfo(x, &ai), 1);
    EXPECT_EQ(ai.sampleRate, 0u) << "only AAC stores its audio information";
    QpReadRequest rq{};
    rq.type = 2;
    rq.frame = 60;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    EXPECT_EQ(rq.size, 320);
    rq.frame = 61;
    EXPECT_EQ(QP_ReadFile(x, &rq), 0);
    QP_CloseFile(x);
}

TEST_F(Recorded, aFrameCutShortIsNotDelivered)
{
    Bytes f = t::readFile("rec.mp4");
    Bytes q = t::readFile("rec.qdx");
    // Find video frame 50's record and cut the MP4 10 bytes into its sample.
    uint64_t off = 0, size = 0;
    for (size_t at = 1024; at + 40 <= q.size(); at += 40)
        if (q[at] == 'V' && h::le(q, at + 8, 4) == 50) {
            // Offset and size are read straight from the stored record, so the cut does not depend
            // on the reader being tested.
            size = h::le(q, at + 16, 8);
            off = h::le(q, at + 32, 8);
        }
    // Also fails when frame 50 was not found, as size is then still 0. Without it the resize below
    // could cut the file at the wrong place.
    ASSERT_GT(size, 10u);
    // Keeps the 4-byte length and 6 bytes of payload. The index is left whole and still lists 60
    // frames, so the reader has to compare its records with the real file length.
    f.resize(off + 10);
    t::writeFile("rec_cut.mp4", f);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("rec_cut.mp4", 0, "rec.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, 50u) << "counted: its bytes begin inside the file";
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 49;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1) << "the frame before it is whole";
    EXPECT_GT(rq.size, 4);
    // Ten bytes of it would decode as garbage: nothing comes out.
    rq.frame = 50;
    EXPECT_EQ(QP_ReadFile(x, &rq), 0);
    // The request still carries the pointer and size of frame 49, so a failed read has to clear
    // them.
    EXPECT_EQ(rq.data, nullptr);
    EXPECT_EQ(rq.size, 0);
    QP_CloseFile(x);
}

// Repair needs both files and at least one frame. An index with a header and no records can still
// be opened, with zero frames, but gives repair nothing to work from.
TEST(Repair, failsWithoutFilesOrFrames)
{
    EXPECT_EQ(QP_RepairFile("none.mp4", "none.qdx", "out.mp4", "out.qdx"), -1);
    writeSamples("empty_idx.mp4", {h::idr(1)});
    Bytes q(1024, 0);
    q[0] = 1, q[1] = 3, q[2] = 2, q[3] = 0x0F;
    put32be(q, 4, 0x01000001);
    t::writeFile("empty_idx.qdx", q);
    EXPECT_EQ(QP_RepairFile("empty_idx.mp4", "empty_idx.qdx", "out.mp4", "out.qdx"), -1);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("empty_idx.mp4", 0, "empty_idx.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.hasAudio, 0u);
    EXPECT_EQ(fi.videoFrames, 0u);
    QP_CloseFile(x);
    // The same files opened a moment ago, so the null information pointer is what makes this call
    // fail.
    EXPECT_EQ(QP_OpenFile("empty_idx.mp4", 0, "empty_idx.qdx", nullptr, 0), nullptr);
}

// The packager is told to expect audio but gets none. What the reader reports must come from the
// records, not from that setting. The inner block ends the packager's life before the index is
// opened.
TEST(Repair, aRecordingWithAudioButNoAudioRecordHasNoAudio)
{
    {
        Pkg p("va.mp4", "va.qdx", QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
        for (int n = 0; n < 25; ++n)
            p.video(n == 0 ? h::keyFrame() : h::pFrame());
    }
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("va.mp4", 0, "va.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.hasAudio, 0u);
    EXPECT_STREQ(fi.audioType, "");
    QP_CloseFile(x);
}

}  // namespace

namespace {

TEST(OlderLayouts, aSampleWithStartCodesInsideReadsAsItWasWritten)
{
    // Recordings made before every NAL unit got its own length: one length
    // over the rest of the frame, later units still behind start codes.
    Bytes inner = h::idr(1);
    Bytes rest = h::annexB({h::sei()});
    inner.insert(inner.end(), rest.begin(), rest.end());
    auto offs = writeSamples("old.mp4", {inner});
    Bytes q(1024, 0);
    q[0] = 1, q[1] = 3, q[2] = 2, q[3] = 0x0F;
    put32be(q, 4, 0x01000001);
    std::memcpy(q.data() + 12, "avc1", 4);
    put32be(q, 16, 250);
    Bytes params = h::annexB({h::sps(), h::pps()});
    put32be(q, 28, (uint32_t)params.size());
    std::memcpy(q.data() + 32, params.data(), params.size());
    putRecord(q, 1024, 'V', 1, 1, inner.size() + 4, 0, offs[0]);
    t::writeFile("old.qdx", q);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("old.mp4", 0, "old.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 1;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    // The length becomes a start code and the one already inside stays, so the result equals the
    // units written separately.
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::idr(1), h::sei()}));
    QP_CloseFile(x);
}

}  // namespace

namespace {

// A recording's index as the packager lays it out: each track fills blocks of
// 25 records in time order and a full block goes out at once; what is left
// of each track's last block is written at the end. The MP4 holds one shared
// video sample at 44 and an 8-byte audio frame per audio record after it.
struct SynthIndex {
    std::vector<qmp4::QdxRecord> video, audio;  // by frame number - 1
    Bytes qdx, mp4;
};

// Builds index and MP4 in memory and keeps the records in frame order as the reference for
// expectFrame and the expected... functions. keyEvery must not be 0, since it is used as a
// divisor.
SynthIndex synthIndex(uint32_t vFrames, uint32_t aFrames, uint32_t keyEvery)
{
    SynthIndex x;
    x.mp4.assign(44, 0);
    const Bytes sample = h::slice(7);
    Bytes len(4);
    qmp4::putBe32(len.data(), (uint32_t)sample.size());
    x.mp4.insert(x.mp4.end(), len.begin(), len.end());
    x.mp4.insert(x.mp4.end(), sample.begin(), sample.end());
    for (uint32_t n = 1; n <= vFrames; ++n) {
        qmp4::QdxRecord r;
        r.letter = 'V';
        // The key frame test comes first and wins over kind 2. With keyEvery 10, frame 21 is a key
        // frame although 7 divides it; frames 7 and 14 are kind 2.
        r.kind = (n - 1) % keyEvery == 0 ? 1 : (n % 7 == 0 ? 2 : 0);
        r.frame = n;
        r.size = sample.size() + 4;
        r.timestamp = 1000 + (n - 1) * 40ull;
        // All video records point at the same sample, so the MP4 does not grow with the number of
        // video frames.
        r.offset = 44;
        x.video.push_back(r);
    }
    for (uint32_t n = 1; n <= aFrames; ++n) {
        qmp4::QdxRecord r;
        r.letter = 'A';
        r.frame = n;
        r.size = 8;
        r.timestamp = 1020 + (n - 1) * 64ull;
        // Taken before the payload is appended, so it is where this frame starts. The payload is
        // the frame number itself, which lets a read prove that it delivered the right frame.
        r.offset = x.mp4.size();
        x.audio.push_back(r);
        Bytes f(8);
        qmp4::putLe(f.data(), n, 8);
        x.mp4.insert(x.mp4.end(), f.begin(), f.end());
    }
    x.qdx.assign(1024, 0);
    x.qdx[0] = 1, x.qdx[1] = 3, x.qdx[2] = 2, x.qdx[3] = 0x0F;
    // The 0x10000 bit announces audio and is set just when there are audio records.
    put32be(x.qdx, 4, 0x01000003 | (aFrames ? 0x10000 : 0));
    std::memcpy(x.qdx.data() + 8, "alaw", 4);
    std::memcpy(x.qdx.data() + 12, "avc1", 4);
    put32be(x.qdx, 16, 250);
    x.qdx.reserve(1024 + (vFrames + aFrames) * 40ull);
    auto append = [&](const std::vector<qmp4::QdxRecord>& recs, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const size_t at = x.qdx.size();
            x.qdx.resize(at + 40);
            recs[i].store(x.qdx.data() + at);
        }
    };
    size_t v = 0, a = 0, vBlock = 0, aBlock = 0;
    while (v < vFrames || a < aFrames) {
        // Takes the earlier of the two next frames, video first on a tie. The order of the
        // conditions keeps both index accesses in range once a track has run out.
        const bool takeVideo = a >= aFrames || (v < vFrames && x.video[v].timestamp <= x.audio[a].timestamp);
        // With enough frames of both, the file starts V1-25, A1-25, V26-50, V51-75, A26-50: audio
        // frame 25 is at 2556 ms, between video frames 25 (1960) and 50 (2960). Frame numbers of
        // one track ascend, but the tracks are interleaved in blocks.
        if (takeVideo && ++v - vBlock == 25) {
            append(x.video, vBlock, v);
            vBlock = v;
        } else if (!takeVideo && ++a - aBlock == 25) {
            // The !takeVideo test is needed here too, because this branch is also reached when a
            // video frame was taken without filling its block; audio must not advance then.
            append(x.audio, aBlock, a);
            aBlock = a;
        }
    }
    // Writes the unfinished blocks, video first. Nothing is appended for a track whose count is a
    // multiple of 25.
    append(x.video, vBlock, v);
    append(x.audio, aBlock, a);
    return x;
}

// What a frame read must give, from the records themselves.
void expectFrame(QpIndexFile* x, const SynthIndex& s, int type, uint32_t n)
{
    const qmp4::QdxRecord& r = (type == 1 ? s.video : s.audio)[n - 1];
    QpReadRequest rq{};
    rq.type = type;
    rq.frame = (int32_t)n;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1) << "type " << type << " frame " << n;
    EXPECT_EQ(rq.timestamp, r.timestamp) << "type " << type << " frame " << n;
    EXPECT_EQ(rq.kind, r.kind) << "type " << type << " frame " << n;
    if (type == 2) {
        ASSERT_EQ(rq.size, 8);
        EXPECT_EQ(h::le(Bytes(rq.data, rq.data + 8), 0, 8), n);
    } else {
        // Holds for key frames as well: the synthetic header has a parameter length of 0, so there
        // is nothing to put in front.
        EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::slice(7)}));
    }
}

// The plain scan that QP_ReadKeyFrame is measured against. The start frame is left out, and frame
// 0 searches forward whatever the direction. With 30 frames and keyEvery 10, frame 11 gives 1
// backward and 21 forward, and frame 21 forward gives -1.
int32_t expectedKey(const SynthIndex& s, int64_t frame, bool forward)
{
    const int64_t count = (int64_t)s.video.size();
    if (forward || frame == 0) {
        for (int64_t f = frame + 1; f <= count; ++f)
            if (s.video[(size_t)f - 1].kind == 1)
                return (int32_t)f;
        return -1;
    }
    for (int64_t f = frame - 1; f >= 1; --f)
        if (s.video[(size_t)f - 1].kind == 1)
            return (int32_t)f;
    return -1;
}

// The last audio frame not later than the video frame, or -1 if there is none. Video frame 3 is at
// 1080 and audio frames 1 and 2 at 1020 and 1084, so the answer is 1. Stopping at the first later
// one relies on ascending audio times.
int32_t expectedAudioFor(const SynthIndex& s, uint32_t videoFrame)
{
    const uint64_t t = s.video[videoFrame - 1].timestamp;
    int32_t best = -1;
    for (const auto& a : s.audio) {
        if (a.timestamp > t)
            break;
        best = (int32_t)a.frame;
        if (a.timestamp == t)
            break;
    }
    return best;
}

// The name becomes part of the file names and of the test name, so it must be unique and made of
// letters, digits and underscores. video and keyEvery must not be 0, as the test and synthIndex
// take remainders by them.
struct WindowCase {
    const char* name;
    uint32_t video, audio, keyEvery;
};

class IndexWindow : public ::testing::TestWithParam<WindowCase> {};

// The index is read a window at a time; every answer must be what the
// records say, in any order of asking (forward, backward, jumping).
TEST_P(IndexWindow, answersMatchTheRecordsInAnyOrder)
{
    const WindowCase c = GetParam();
    const SynthIndex s = synthIndex(c.video, c.audio, c.keyEvery);
    const std::string base = std::string("win_") + c.name;
    t::writeFile(base + ".mp4", s.mp4);
    t::writeFile(base + ".qdx", s.qdx);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile((base + ".mp4").c_str(), 0, (base + ".qdx").c_str(), &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, c.video);
    EXPECT_EQ(fi.audioFrames, c.audio);
    EXPECT_EQ(fi.hasAudio, c.audio ? 1u : 0u);

    std::vector<std::pair<int, uint32_t>> order;
    for (uint32_t n = 1; n <= c.video; ++n)
        order.push_back({1, n});
    for (uint32_t n = 1; n <= c.audio; ++n)
        order.push_back({2, n});
    std::vector<std::pair<int, uint32_t>> backward(order.rbegin(), order.rend());
    std::vector<std::pair<int, uint32_t>> jumping = order;
    std::shuffle(jumping.begin(), jumping.end(), std::mt19937(7));
    // All three orders use the same open handle, so each starts with whatever the one before left
    // loaded.
    for (const auto* o : {&order, &backward, &jumping})
        for (const auto& f : *o) {
            expectFrame(x, s, f.first, f.second);
            if (HasFatalFailure())
                return QP_CloseFile(x);
        }
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = (int32_t)c.video + 1;
    EXPECT_EQ(QP_ReadFile(x, &rq), 0);

    // A fixed seed makes a failing question come up again on the next run.
    std::mt19937 rnd(11);
    for (int i = 0; i < 300; ++i) {
        const uint32_t f = 1 + rnd() % c.video;
        const bool fwd = rnd() % 2;
        ASSERT_EQ(QP_ReadKeyFrame(x, (int32_t)f, fwd), expectedKey(s, f, fwd)) << f << (fwd ? " forward" : " back");
        int key = 0, k2 = 0;
        const int32_t k = expectedKey(s, f, false);
        // Without an earlier key frame the call returns -1 and must also set key to -1; the 0 it
        // starts with would not pass.
        ASSERT_EQ(QP_ReadVIdrFrameNo(x, (int32_t)f, &key, &k2), k > 0 ? 1 : -1) << f;
        EXPECT_EQ(key, k);
        if (i % 10 == 0 && c.audio) {
            uint64_t vt = 0, at = 0;
            ASSERT_EQ(QP_QdxGetAudioSampleId(x, (int32_t)f, &vt, &at), expectedAudioFor(s, f)) << f;
            EXPECT_EQ(vt, s.video[f - 1].timestamp);
        }
    }
    QP_CloseFile(x);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, IndexWindow,
    ::testing::Values(WindowCase{"video_only_few", 30, 0, 10}, WindowCase{"video_only_many_windows", 3000, 0, 50},
                      WindowCase{"audio_denser_than_video", 1200, 1900, 25},
                      WindowCase{"one_window_exactly", 409, 0, 409},
                      WindowCase{"blocks_cut_short", 1013, 577, 33}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

// A large index (a long recording, or a damaged or hostile file) must not be
// read into memory: what opening and reading take stays the same size
// however long the index is.
TEST(IndexWindowMemory, doesNotGrowWithTheIndex)
{
    constexpr uint32_t kFrames = 150000;  // 300000 records, 12 MB of index
    {
        // Built in its own block so that the large index is out of memory before the measured part
        // begins.
        const SynthIndex s = synthIndex(kFrames, kFrames, 50);
        t::writeFile("large.mp4", s.mp4);
        t::writeFile("large.qdx", s.qdx);
    }
    const SynthIndex small = synthIndex(50, 50, 50);
    alloc::start();
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("large.mp4", 0, "large.qdx", &fi, 0);
    // Results are gathered in ok and checked after alloc::stop(), so that what the test framework
    // allocates for its own checks is not counted.
    bool ok = x != nullptr;
    QpReadRequest rq{};
    rq.type = 2;
    // Last, first, then middle, so that reads far apart have to move through the index in both
    // directions.
    for (int32_t n : {(int32_t)kFrames, 1, (int32_t)kFrames / 2}) {
        rq.frame = n;
        ok = ok && QP_ReadFile(x, &rq) == 1 && h::le(Bytes(rq.data, rq.data + 8), 0, 8) == (uint64_t)n;
    }
    rq.type = 1;
    rq.frame = (int32_t)kFrames;
    ok = ok && QP_ReadFile(x, &rq) == 1;
    const int32_t key = ok ? QP_ReadKeyFrame(x, (int32_t)kFrames - 3, 0) : 0;
    uint64_t vt = 0, at = 0;
    // Walks every audio record from the first.
    const int32_t audio = ok ? QP_QdxGetAudioSampleId(x, (int32_t)kFrames, &vt, &at) : 0;
    QP_CloseFile(x);
    alloc::stop();
    const size_t largest = alloc::largest, total = alloc::total;
    ASSERT_TRUE(ok);
    EXPECT_EQ(fi.videoFrames, kFrames);
    EXPECT_EQ(fi.audioFrames, kFrames);
    // Looking back from 149997, the newest key frame is 149996 / 50 * 50 + 1 = 149951.
    EXPECT_EQ(key, (int32_t)((kFrames - 4) / 50 * 50 + 1));
    EXPECT_EQ(vt, 1000 + (kFrames - 1) * 40ull);
    // Video frame 150000 is at 6000960 ms. (6000960 - 1020) / 64 + 1 gives audio frame 93750,
    // which is at 6000956.
    EXPECT_EQ(audio, (int32_t)((vt - 1020) / 64 + 1));
    RecordProperty("largest_allocation", (int)largest);
    RecordProperty("allocated_in_all", (int)total);
    EXPECT_LE(largest, 64u * 1024) << "index of " << kFrames * 2 * 40 << " bytes";
    // Bounds the sum of all requests, so many small buffers taken one after another while walking
    // the index would fail here even if each passed the limit above.
    EXPECT_LE(total, 512u * 1024) << "index of " << kFrames * 2 * 40 << " bytes";
    (void)small;
}

// Frame numbers out of order (a damaged index) end every search, and what is
// found is the frame asked for.
TEST(IndexWindow, framesOutOfOrderEndEverySearch)
{
    // Without audio the records are in plain frame order, record i holding frame i + 1, so the
    // positions below can be worked out directly.
    SynthIndex s = synthIndex(1000, 0, 25);
    // Swap two far apart blocks of records and repeat one frame.
    std::swap_ranges(s.qdx.begin() + 1024, s.qdx.begin() + 1024 + 40 * 100, s.qdx.begin() + 1024 + 40 * 800);
    // After the swap, record 5 holds frame 806. Copying it over record 500 makes 806 appear twice
    // and frame 501 disappear, while the number of records stays 1000.
    std::copy(s.qdx.begin() + 1024 + 40 * 5, s.qdx.begin() + 1024 + 40 * 6, s.qdx.begin() + 1024 + 40 * 500);
    t::writeFile("shuffled.mp4", s.mp4);
    t::writeFile("shuffled.qdx", s.qdx);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("shuffled.mp4", 0, "shuffled.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, 1000u);
    int found = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t n = 1; n <= 1000; ++n) {
            QpReadRequest rq{};
            rq.type = 1;
            // The second pass asks from 1000 down to 1, so the disorder is met from both
            // directions.
            rq.frame = pass ? 1001 - n : n;
            if (QP_ReadFile(x, &rq) == 1) {
                ++found;
                // A frame may be missed in a disordered index, but one that is delivered must
                // carry the time of the number asked for, not that of a neighbour.
                EXPECT_EQ(rq.timestamp, 1000 + (uint64_t)(rq.frame - 1) * 40) << rq.frame;
            }
        }
    EXPECT_GT(found, 0);
    // The answers have no defined value here; what counts is that both directions return.
    for (int32_t n = 1; n <= 1000; n += 37) {
        QP_ReadKeyFrame(x, n, 0);
        QP_ReadKeyFrame(x, n, 1);
    }
    QP_CloseFile(x);
}

}  // namespace
