// Reading through the qdx index: the current layout as we write it, the two
// older layouts built by hand, damaged indexes, and repair failures.
#include "pkg_helpers.h"
#include "qdx.h"

using h::Bytes;
using h::Pkg;

namespace {

void put32be(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    qmp4::putBe32(b.data() + at, v);
}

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
    put32be(q, 8, 0);
    std::memcpy(q.data() + 8, "avc1", 4);
    put32be(q, 12, 250);
    put32be(q, 16, 320);
    put32be(q, 20, 240);
    Bytes params = h::annexB({h::sps(), h::pps()});
    put32be(q, 24, (uint32_t)params.size());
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
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::idr(1)}));
    rq.frame = 2;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::slice(2)}));
    EXPECT_EQ(rq.timestamp, 40u);
    QP_CloseFile(x);
}

TEST(OlderLayouts, layoutAKeepsItsRecordsFrom64)
{
    auto offs = writeSamples("a.mp4", {h::idr(1), h::slice(2)});
    Bytes q;
    put32be(q, 0, 0x01000001);
    put32be(q, 4, 150);
    put32be(q, 8, 352);
    put32be(q, 12, 288);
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
    put32be(q, 28, 0xFFFFFFFF);
    t::writeFile("hostile.qdx", q);
    EXPECT_EQ(QP_OpenFile("hostile.mp4", 0, "hostile.qdx", &fi, 0), nullptr);
}

TEST(DamagedIndex, wildFrameNumbersAndSizesStayBounded)
{
    writeSamples("wild.mp4", {h::idr(1), h::slice(2)});
    Bytes q(1024, 0);
    q[0] = 1, q[1] = 3, q[2] = 2, q[3] = 0x0F;
    put32be(q, 4, 0x01010001);
    std::memcpy(q.data() + 8, "mp4a", 4);
    std::memcpy(q.data() + 12, "avc1", 4);
    putRecord(q, 1024, 'V', 1, 1, 24, 0, 44);
    putRecord(q, 1064, 'V', 0, 0xFFFFFFF0u, 1ull << 40, 0, 68);
    putRecord(q, 1104, 'A', 0, 3000000000u, 0xFFFFFFFFFFull, 0, 44);
    Bytes junk(40, 0xEE);
    q.insert(q.end(), junk.begin(), junk.end());
    t::writeFile("wild.qdx", q);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("wild.mp4", 0, "wild.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_LE(fi.videoFrames, 4u);
    EXPECT_LE(fi.audioFrames, 4u);
    for (int type = 1; type <= 2; ++type)
        for (int n = 1; n <= 5; ++n) {
            QpReadRequest rq{};
            rq.type = type;
            rq.frame = n;
            QP_ReadFile(x, &rq);
        }
    QP_CloseFile(x);
    EXPECT_EQ(QP_RepairFile("wild.mp4", "wild.qdx", "wild_fixed.mp4", "wild_fixed.qdx"), 1);
}

class Recorded : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Pkg p("rec.mp4", "rec.qdx", QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
        Bytes a(320, 0xD5);
        for (int n = 1; n <= 60; ++n) {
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
    EXPECT_EQ(QP_ReadKeyFrame(x, 20, 0), 1);
    EXPECT_EQ(QP_ReadKeyFrame(x, 20, 1), 26);
    EXPECT_EQ(QP_ReadKeyFrame(x, 1, 0), -1);
    EXPECT_EQ(QP_ReadKeyFrame(x, 0, 0), 1) << "frame 0 searches forward from frame 1";
    EXPECT_EQ(QP_ReadKeyFrame(nullptr, 5, 0), -2);
    int key = 0, k2 = 0;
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

TEST_F(Recorded, aFrameCutShortDeliversTheBytesThatExist)
{
    Bytes f = t::readFile("rec.mp4");
    Bytes q = t::readFile("rec.qdx");
    // Find video frame 50's record and cut the MP4 10 bytes into its sample.
    uint64_t off = 0, size = 0;
    for (size_t at = 1024; at + 40 <= q.size(); at += 40)
        if (q[at] == 'V' && h::le(q, at + 8, 4) == 50) {
            size = h::le(q, at + 16, 8);
            off = h::le(q, at + 32, 8);
        }
    ASSERT_GT(size, 10u);
    f.resize(off + 10);
    t::writeFile("rec_cut.mp4", f);
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile("rec_cut.mp4", 0, "rec.qdx", &fi, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(fi.videoFrames, 50u);
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 50;
    ASSERT_EQ(QP_ReadFile(x, &rq), 1);
    EXPECT_EQ(rq.size, 10);
    EXPECT_EQ(Bytes(rq.data, rq.data + 4), (Bytes{0, 0, 0, 1}));
    QP_CloseFile(x);
}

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
    EXPECT_EQ(QP_OpenFile("empty_idx.mp4", 0, "empty_idx.qdx", nullptr, 0), nullptr);
}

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
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::idr(1), h::sei()}));
    QP_CloseFile(x);
}

}  // namespace
