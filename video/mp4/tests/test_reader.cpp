// Reading through the moov: queries, bad input, and files that are not ours.
#include "pkg_helpers.h"

using h::Bytes;
using h::Pkg;

namespace {

// 70 video frames with key frames 1, 31, 61, a kind-2 frame at 40, and G.711
// audio from the same start.
class KeyFrames : public ::testing::Test {
protected:
    // Runs once per test suite, not once per test. KeyFrameQuery inherits it and is a suite of its
    // own, so keys.mp4 is written again with the same contents before the parameterized queries.
    // The package closes when p leaves scope, before a test opens the file.
    static void SetUpTestSuite()
    {
        Pkg p("keys.mp4", nullptr, QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
        // A-law takes one byte per sample, so 320 bytes at 8000 Hz last 40 ms, the same as one
        // video frame. Audio sample n and video frame n are therefore handed in with the same
        // timestamp.
        Bytes a(320, 0xD5);
        for (int n = 1; n <= 70; ++n) {
            uint64_t ts = 1000 + (uint64_t)(n - 1) * 40;
            p.audio(a, ts);
            bool key = n == 1 || n == 31 || n == 61;
            p.video(key ? h::keyFrame((uint8_t)n) : h::pFrame((uint8_t)n), ts, n == 40 ? QP_FRAME_VIDEO_KIND2 : 1);
        }
    }
    void SetUp() override
    {
        // Each test gets a fresh handle and a zeroed info. If the open fails, the test body is
        // skipped but TearDown still runs, with u null.
        info = QpUnpkgInfo{};
        u = QP_OpenUnpkg("keys.mp4", &info, 0);
        ASSERT_NE(u, nullptr);
    }
    void TearDown() override { QP_CloseUnpkg(u); }
    QpUnpkg* u = nullptr;
    QpUnpkgInfo info{};
};

TEST_F(KeyFrames, infoOfTheFile)
{
    EXPECT_STREQ(info.videoType, "avc1");
    EXPECT_STREQ(info.audioType, "alaw");
    EXPECT_EQ(info.hasKind2, 1);
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 480u);
    EXPECT_EQ(info.videoFrames, 70u);
    EXPECT_EQ(info.audioFrames, 70u);
    // Start values that the call does not produce, so a field left unwritten would show up.
    int out[2] = {7, 7};
    EXPECT_EQ(QP_CheckFile("keys.mp4", out), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(QP_CheckFile("keys.mp4", nullptr), 0);
}

// Direction 0 looks back and 1 looks ahead. The frame asked about is not a candidate itself, and
// -1 means there is no key frame on that side.
struct KeyCase {
    uint32_t frame;
    int direction;
    int want;
};
class KeyFrameQuery : public KeyFrames, public ::testing::WithParamInterface<KeyCase> {};
TEST_P(KeyFrameQuery, nearestSyncSample)
{
    EXPECT_EQ(QP_UnpkgKeyFrame(u, GetParam().frame, GetParam().direction), GetParam().want);
}
// With key frames at 1, 31 and 61, looking back from 31 gives 1 while looking back from 32 gives
// 31. Looking ahead from 61 finds nothing. Frame 0 lies below the 1-based range, yet looking back
// from it gives 1, not -1.
INSTANTIATE_TEST_SUITE_P(Queries, KeyFrameQuery,
                         ::testing::Values(KeyCase{31, 0, 1}, KeyCase{32, 0, 31}, KeyCase{31, 1, 61},
                                           KeyCase{61, 1, -1}, KeyCase{0, 0, 1}, KeyCase{1, 0, -1},
                                           KeyCase{71, 1, -1}));

TEST_F(KeyFrames, keyAndKind2BeforeAFrame)
{
    // Both outputs name the last such frame before the one asked about. From 50 they are 31 and
    // 40; from 35 the kind-2 frame is still to come, so k2 goes back to 0. Frame 1 has nothing
    // before it and gives -1, while a frame outside 1..70 or a null handle gives -2.
    int key = 0, k2 = 0;
    EXPECT_EQ(QP_UpkVIdrFrameNo(u, 50, &key, &k2), 1);
    EXPECT_EQ(key, 31);
    EXPECT_EQ(k2, 40);
    EXPECT_EQ(QP_UpkVIdrFrameNo(u, 35, &key, &k2), 1);
    EXPECT_EQ(k2, 0);
    EXPECT_EQ(QP_UpkVIdrFrameNo(u, 1, &key, &k2), -1);
    EXPECT_EQ(key, -1);
    EXPECT_EQ(QP_UpkVIdrFrameNo(u, 0, &key, &k2), -2);
    EXPECT_EQ(QP_UpkVIdrFrameNo(u, 71, &key, &k2), -2);
    EXPECT_EQ(QP_UpkVIdrFrameNo(nullptr, 5, &key, &k2), -2);
}

TEST_F(KeyFrames, framesCarryTimeAndKind)
{
    QpReadRequest rq{};
    rq.type = 1;
    // Frames 1 and 2 both start at 0 because the first sample has no length, so frame n starts at
    // (n - 2) * 40 ms. Frame 40 is then at 1520 ms.
    rq.frame = 40;
    ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    EXPECT_EQ(rq.kind, 2);
    // The first video sample lasts the gap since the audio start (0 ms).
    EXPECT_EQ(rq.timestamp, 38u * 40);
    rq.frame = 31;
    ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    EXPECT_EQ(rq.kind, 1);
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::idr(31)}));
}

TEST_F(KeyFrames, audioFrameAtAVideoFrame)
{
    uint64_t vt = 0, at = 0;
    // Video frame 11 starts at (11 - 2) * 40 = 360 ms. Audio sample n starts at (n - 1) * 40, so
    // the sample at that time is 10, one less than the video number.
    EXPECT_EQ(QP_PkgGetAudioSampleId(u, 11, &vt, &at), 10);
    EXPECT_EQ(vt, 360u);
    EXPECT_EQ(at, 360u);
    // Both time outputs may be null when only the sample number is wanted.
    EXPECT_EQ(QP_PkgGetAudioSampleId(u, 1, nullptr, nullptr), 1);
    EXPECT_EQ(QP_PkgGetAudioSampleId(u, 0, &vt, &at), -2);
    EXPECT_EQ(QP_PkgGetAudioSampleId(nullptr, 3, &vt, &at), -2);
    QpAudioInfo ai{};
    EXPECT_EQ(QP_UpkGetAudioInfo(u, &ai), 1);
    EXPECT_EQ(ai.sampleRate, 8000u);
    EXPECT_EQ(ai.channels, 1);
    EXPECT_EQ(ai.objectType, 0);
    EXPECT_EQ(QP_UpkGetAudioInfo(u, nullptr), -1);
}

TEST_F(KeyFrames, badRequests)
{
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 0;
    EXPECT_EQ(QP_UnpkgOneFrame(u, &rq), MP4_RET_BAD_ARG);
    EXPECT_EQ(QP_UnpkgOneFrame(u, nullptr), MP4_RET_BAD_ARG);
    EXPECT_EQ(QP_UnpkgOneFrame(nullptr, &rq), MP4_RET_BAD_ARG);
    // A number past the end has its own code, apart from the bad-argument code for frame 0, and
    // leaves data null.
    rq.frame = 71;
    EXPECT_EQ(QP_UnpkgOneFrame(u, &rq), MP4_RET_FRAME_RANGE);
    EXPECT_EQ(rq.data, nullptr);
    // A type that is neither video nor audio is not an error here: the call succeeds and hands
    // back no bytes.
    rq.type = 5;
    rq.frame = 1;
    EXPECT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    EXPECT_EQ(rq.size, 0);
}

TEST(ReaderBadInput, aMalformedSampleFailsAloneAndOthersStillRead)
{
    {
        Pkg p("malformed.mp4", nullptr, QP_VIDEO_H264, true, false);
        p.video(h::keyFrame());
        p.video(h::pFrame(7));
        p.video(h::pFrame(8));
    }
    // Each NAL unit in a sample follows a 4-byte big-endian length, so byte 3 of the sample is the
    // lowest byte of that length. Setting it to 0x40 claims 64 bytes. The file keeps its size, so
    // the offsets of the other samples still hold.
    Bytes f = t::readFile("malformed.mp4");
    // Second sample at 44 + 24: make its length run past the sample.
    f[44 + 24 + 3] = 0x40;
    t::writeFile("malformed.mp4", f);
    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg("malformed.mp4", &info, 0);
    // Opening still works: the bad length shows only when that sample is read.
    ASSERT_NE(u, nullptr);
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 2;
    EXPECT_EQ(QP_UnpkgOneFrame(u, &rq), MP4_RET_BAD_FRAME);
    rq.frame = 3;
    EXPECT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    QP_CloseUnpkg(u);
}

TEST(ReaderBadInput, filesThatDoNotOpen)
{
    QpUnpkgInfo info{};
    EXPECT_EQ(QP_OpenUnpkg("missing.mp4", &info, 0), nullptr);
    EXPECT_EQ(QP_OpenUnpkg("missing.mp4", nullptr, 0), nullptr);
    t::writeFile("empty.mp4", {});
    EXPECT_EQ(QP_OpenUnpkg("empty.mp4", &info, 0), nullptr);
    // An ftyp and an mdat whose moov never came.
    {
        // The copy has to be made while p is alive, because the moov is written when the package
        // closes.
        Pkg p("nomoov.mp4", nullptr, QP_VIDEO_H264, true, false);
        p.video(h::keyFrame());
        t::writeFile("nomoov_copy.mp4", t::readFile("nomoov.mp4"));
    }
    int out[2] = {9, 9};
    EXPECT_EQ(QP_CheckFile("nomoov_copy.mp4", out), 1);
    EXPECT_EQ(out[0], 0);
    // Box sizes that lie: larger than the file, smaller than a header.
    Bytes lie = {0, 0, 0, 8, 'f', 't', 'y', 'p', 0x7F, 0xFF, 0xFF, 0xFF, 'm', 'o', 'o', 'v'};
    // The second box claims 0x7FFFFFFF bytes in a file of 16.
    t::writeFile("lie.mp4", lie);
    EXPECT_EQ(QP_OpenUnpkg("lie.mp4", &info, 0), nullptr);
    Bytes tiny = {0, 0, 0, 3, 'm', 'o', 'o', 'v', 0, 0, 0, 0};
    // A size of 3 is less than the 8-byte header that carries it, so it cannot be used to step to
    // a next box.
    t::writeFile("tiny.mp4", tiny);
    EXPECT_EQ(QP_OpenUnpkg("tiny.mp4", &info, 0), nullptr);
}

TEST(ReaderBadInput, tableCountsBeyondTheirBoxAreBounded)
{
    {
        Pkg p("counts.mp4", nullptr, QP_VIDEO_H264, true, false);
        p.video(h::keyFrame());
        p.video(h::pFrame());
    }
    Bytes f = t::readFile("counts.mp4");
    for (const char* box : {"stts", "stsz", "stco", "stsc", "stss"}) {
        // Every round damages a fresh copy, so only one table is wrong at a time.
        Bytes g = f;
        auto pos = std::search(g.begin(), g.end(), box, box + 4);
        ASSERT_NE(pos, g.end());
        // From the tag, 4 bytes of name and 4 of version and flags come before the count. In stsz
        // a fixed sample size stands in between, hence 4 more.
        size_t at = (size_t)(pos - g.begin()) + 8;  // entry count (sample count for stsz)
        if (std::string(box) == "stsz")
            at += 4;
        // The two high bytes of a big-endian count: 2 becomes 0x7FFF0002, over two thousand
        // million entries.
        g[at] = 0x7F;
        g[at + 1] = 0xFF;
        t::writeFile("counts_bad.mp4", g);
        QpUnpkgInfo info{};
        QpUnpkg* u = QP_OpenUnpkg("counts_bad.mp4", &info, 0);
        // Refusing the file and opening it with at most the two real frames are both accepted. The
        // reads below go through the damaged tables, and their results do not matter.
        if (u) {
            EXPECT_LE(info.videoFrames, 2u) << box;
            for (int n = 1; n <= (int)info.videoFrames; ++n) {
                QpReadRequest rq{};
                rq.type = 1;
                rq.frame = n;
                QP_UnpkgOneFrame(u, &rq);
            }
        }
        QP_CloseUnpkg(u);
    }
}

}  // namespace
