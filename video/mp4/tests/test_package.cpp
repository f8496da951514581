// Packaging: box layout of each moov placement, sample tables, timing,
// NAL units of a frame, audio tracks and the qdx index as written.
#include "mp4writer.h"
#include "pkg_helpers.h"

#include <climits>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using h::Bytes;
using h::Pkg;

namespace {

// One moov word with the top-level boxes it should lead to and the position where mdat should
// start.
struct LayoutCase {
    const char* name;
    uint32_t word;
    std::vector<std::string> order;
    int64_t mdatAt;  // -1: behind the moov
};

class MoovPlacement : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MoovPlacement, boxesAndChunkOffsets)
{
    const LayoutCase& k = GetParam();
    const std::string f = std::string(k.name) + ".mp4";
    Bytes frames[3] = {h::keyFrame(), h::pFrame(3), h::pFrame(4)};
    std::vector<uint32_t> written;
    {
        // The inner block closes the package through the destructor; the moov is not there to be
        // checked before that.
        Pkg p(f, nullptr, QP_VIDEO_H264, true, false, k.word);
        ASSERT_NE(p.p, nullptr);
        for (auto& fr : frames)
            ASSERT_EQ(p.video(fr), 1);
    }
    auto top = h::topBoxes(f);
    std::vector<std::string> order;
    for (auto& b : top)
        order.push_back(b.type);
    EXPECT_EQ(order, k.order);
    EXPECT_EQ(top[0].size, 36);
    int64_t mdatAt = -1, moovSize = 0;
    for (auto& b : top) {
        if (b.type == "mdat")
            mdatAt = b.start;
        if (b.type == "moov")
            moovSize = b.size;
    }
    // With faststart the moov size is not known in advance, so the expected start is worked out
    // from the box found in the file: mdat follows ftyp and moov directly.
    if (k.mdatAt >= 0)
        EXPECT_EQ(mdatAt, k.mdatAt);
    else
        EXPECT_EQ(mdatAt, 36 + moovSize);
    // key frame sample: only the IDR slice behind its length; P frames: the slice.
    const uint32_t s1 = 4 + 20, s2 = 4 + 12;
    auto m = h::movie(f);
    ASSERT_GE(m.video, 0);
    const auto& v = m.tracks[(size_t)m.video];
    // Media data starts behind the 8-byte mdat header. With the moov at the end that is 36 + 8 =
    // 44, and the samples of 24 and 16 bytes put the next two chunks at 68 and 84.
    const uint32_t first = (uint32_t)mdatAt + 8;
    EXPECT_EQ(v.chunkOffsets, (std::vector<uint64_t>{first, first + s1, first + s1 + s2}));
    ASSERT_EQ(v.stsc.size(), 1u);
    // A single entry covers the file: from chunk 1 on, each chunk holds one sample with
    // description 1. So there are as many chunk offsets as samples.
    EXPECT_EQ(v.stsc[0], (std::array<uint32_t, 3>{1, 1, 1}));
    EXPECT_EQ(v.sizes, (std::vector<uint32_t>{s1, s2, s2}));
    EXPECT_EQ(v.stss, (std::vector<uint32_t>{1}));
    if (k.order.size() > 3 && k.order[2] == "free")
        EXPECT_EQ(top[2].start + top[2].size, mdatAt) << "the free box fills the rest of the gap";
}

// The word sets where mdat starts, at (word + 2) * 43800: word 5 gives 7 * 43800 = 306600.
INSTANTIATE_TEST_SUITE_P(
    Words, MoovPlacement,
    ::testing::Values(LayoutCase{"moov_at_end", 0, {"ftyp", "mdat", "moov"}, 36},
                      LayoutCase{"gap_of_word_5", 5, {"ftyp", "moov", "free", "mdat"}, 306600},
                      LayoutCase{"top_bit_does_not_change_the_gap", 0x80000005u, {"ftyp", "moov", "free", "mdat"}, 306600},
                      LayoutCase{"faststart", QP_MOOV_FASTSTART, {"ftyp", "moov", "mdat"}, -1}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST(MoovPlacement, moovLargerThanTheGapGoesAtTheEnd)
{
    {
        Pkg p("big.mp4", nullptr, QP_VIDEO_H264, true, false, 1);  // gap 131400 - 36 bytes
        ASSERT_EQ(p.video(h::keyFrame()), 1);
        Bytes small = h::pFrame(5);
        // Each frame costs at least 8 bytes of tables, 4 for its size and 4 for its chunk offset.
        // 17000 frames need 136000 bytes, more than the whole gap.
        for (int i = 0; i < 17000; ++i)
            ASSERT_EQ(p.video(small), 1);
    }
    auto top = h::topBoxes("big.mp4");
    // The gap is not given back: it stays as a free box in front of mdat, and the moov makes a
    // fourth box behind it.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[1].type, "free");
    EXPECT_EQ(top[1].start + top[1].size, 131400);
    EXPECT_EQ(top[2].type, "mdat");
    EXPECT_EQ(top[3].type, "moov");
    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg("big.mp4", &info, 0);
    ASSERT_NE(u, nullptr);
    // The key frame and the 17000 small ones; a reader finds the moov behind the media data as
    // well.
    EXPECT_EQ(info.videoFrames, 17001u);
    QP_CloseUnpkg(u);
}

TEST(MoovPlacement, gapWithoutMoovIsAValidFileOfFreeAndMdat)
{
    // The package is not in an inner block, so it stays open while the file is examined.
    Pkg p("open_gap.mp4", nullptr, QP_VIDEO_H264, true, false, 2);
    ASSERT_EQ(p.video(h::keyFrame()), 1);
    QpFrameRecord dummy{};
    (void)dummy;
    // Not closed yet: whatever a crash leaves must still parse box by box.
    auto top = h::topBoxes("open_gap.mp4");
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[1].type, "free");
    // Word 2 places mdat at (2 + 2) * 43800 = 175200, and the free box has to reach exactly that
    // far.
    EXPECT_EQ(top[1].start + top[1].size, 4 * 43800);
}

TEST(SampleTables, kindTableOnlyWithAKind2Frame)
{
    {
        Pkg p("no_kind2.mp4", nullptr, QP_VIDEO_H264, true, false);
        p.video(h::keyFrame());
        p.video(h::pFrame());
    }
    EXPECT_TRUE(h::movie("no_kind2.mp4").kinds.empty());
    {
        Pkg p("kind2.mp4", "kind2.qdx", QP_VIDEO_H264, true, false);
        p.video(h::keyFrame());
        p.video(h::pFrame(), 0, QP_FRAME_VIDEO_KIND2);
        p.video(h::pFrame());
    }
    auto m = h::movie("kind2.mp4");
    // One byte per frame: 1 for the key frame, 2 for the kind-2 frame and 0 for the plain one.
    EXPECT_EQ(m.kinds, (Bytes{1, 2, 0}));
    // udta: header 8, version/flags 4, zero word 4, count 4, one byte per frame
    Bytes f = t::readFile("kind2.mp4");
    auto pos = std::search(f.begin(), f.end(), std::begin("udta"), std::begin("udta") + 4);
    ASSERT_NE(pos, f.end());
    // The match is the type field of the box; its size stands in the four bytes before it, here
    // 23.
    EXPECT_EQ(h::be32(f, (size_t)(pos - f.begin()) - 4), 8u + 4 + 4 + 4 + 3);
    Bytes q = t::readFile("kind2.qdx");
    // An index without a kind-2 frame has 1 in this byte; the kind-2 frame adds the bit 0x02.
    EXPECT_EQ(q[7], 0x03);
}

TEST(SampleTables, g711OfFixedSizeKeepsNoSizeTable)
{
    {
        Pkg p("alaw.mp4", "alaw.qdx", QP_AUDIO_ALAW, false, true);
        // G.711 takes one byte per sample, so at 8000 samples per second 320 bytes last 40 ms and
        // count 320 ticks.
        Bytes fr(320, 0xD5);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(p.audio(fr), 1);
    }
    auto m = h::movie("alaw.mp4");
    ASSERT_GE(m.audio, 0);
    const auto& a = m.tracks[(size_t)m.audio];
    EXPECT_EQ(a.fixedSize, 320u);
    EXPECT_EQ(a.stszCount, 100u);
    // Equal sizes need only the common size and the count, so the per-sample list stays empty.
    EXPECT_TRUE(a.sizes.empty());
    EXPECT_EQ(h::durations(a), std::vector<uint32_t>(100, 320));
    EXPECT_STREQ(a.entryType, "alaw");
    Bytes q = t::readFile("alaw.qdx");
    // A header of 1024 bytes, then one record of 40 bytes per frame.
    ASSERT_EQ(q.size(), 1024u + 100 * 40);
    for (int i = 0; i < 100; ++i) {
        // Within a record, byte 0 is the track letter, bytes 8 to 11 hold the frame number from 1,
        // and bytes 24 to 31 hold the time in milliseconds, all little-endian.
        size_t r = 1024 + (size_t)i * 40;
        EXPECT_EQ(q[r], 'A');
        EXPECT_EQ(h::le(q, r + 8, 4), (uint64_t)i + 1);
        EXPECT_EQ(h::le(q, r + 24, 8), (uint64_t)i * 40) << "synthetic time";
    }
}

TEST(SampleTables, anAudioFrameOfAnotherSizeSwitchesToPerSampleSizes)
{
    {
        Pkg p("alaw_odd.mp4", nullptr, QP_AUDIO_ULAW, false, true);
        Bytes fr(320, 0x7F), odd(200, 0x7F);
        p.audio(fr);
        p.audio(fr);
        // The odd frame comes third, so the sizes of the two frames already stored have to appear
        // in the table as well.
        p.audio(odd);
        p.audio(fr);
    }
    auto m = h::movie("alaw_odd.mp4");
    const auto& a = m.tracks[(size_t)m.audio];
    EXPECT_EQ(a.fixedSize, 0u);
    EXPECT_EQ(a.sizes, (std::vector<uint32_t>{320, 320, 200, 320}));
    auto top = h::topBoxes("alaw_odd.mp4");
    // The 8-byte box header and 1160 bytes of audio: the box is 1168 bytes long.
    EXPECT_EQ(top[1].size, 8 + 320 * 3 + 200) << "the table matches the media data";
}

TEST(SampleTables, h264WithoutSpsHasADefaultAvcc)
{
    {
        Pkg p("nosps.mp4", nullptr, QP_VIDEO_H264, true, false);
        // A lone P frame brings no parameter sets, so the track has nothing to build its record
        // from.
        p.video(h::pFrame());
    }
    auto m = h::movie("nosps.mp4");
    EXPECT_EQ(m.tracks[(size_t)m.video].config, (Bytes{0x01, 0x42, 0xC0, 0x0D, 0xFF, 0xE0, 0x00}));
}

// Frame times in milliseconds and the sample durations expected in ticks of 1/90000 second, so 40
// ms are 3600 ticks.
struct TimingCase {
    const char* name;
    std::vector<uint64_t> ts;
    std::vector<uint32_t> ticks;
};

class VideoTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(VideoTiming, sampleDurations)
{
    const TimingCase& k = GetParam();
    const std::string f = std::string(k.name) + ".mp4";
    {
        Pkg p(f, (std::string(k.name) + ".qdx").c_str(), QP_VIDEO_H264, true, false);
        for (size_t i = 0; i < k.ts.size(); ++i)
            ASSERT_EQ(p.video(i == 0 ? h::keyFrame() : h::pFrame(), k.ts[i]), 1);
    }
    auto m = h::movie(f);
    EXPECT_EQ(h::durations(m.tracks[(size_t)m.video]), k.ticks);
    Bytes q = t::readFile(std::string(k.name) + ".qdx");
    ASSERT_EQ(q.size(), 1024 + 40 * k.ts.size());
    // The nominal clock at 25 frames per second. A frame without a timestamp gets this time in the
    // index, so three of them read 0, 40 and 80.
    double running = 0;
    for (size_t i = 0; i < k.ts.size(); ++i) {
        uint64_t want = k.ts[i] ? k.ts[i] : (uint64_t)running;
        EXPECT_EQ(h::le(q, 1024 + i * 40 + 24, 8), want) << i;
        running += 40;
    }
}

// A sample's duration is the gap to the frame before it, and the first one gets the nominal 3600.
// So 1040 to 1540 gives the third sample 500 * 90 = 45000 ticks. A step backwards falls back to
// the nominal value, and thirty days would pass 32 bits, hence the cap.
INSTANTIATE_TEST_SUITE_P(
    Timestamps, VideoTiming,
    ::testing::Values(TimingCase{"no_timestamps_use_the_nominal_rate", {0, 0, 0}, {3600, 3600, 3600}},
                      TimingCase{"forty_ms_steps", {1000, 1040, 1080}, {3600, 3600, 3600}},
                      TimingCase{"a_real_gap_is_kept", {1000, 1040, 1540}, {3600, 3600, 45000}},
                      TimingCase{"backwards_gives_the_nominal_duration", {1000, 1040, 500, 540}, {3600, 3600, 3600, 3600}},
                      TimingCase{"a_huge_gap_is_capped", {1000, 1000 + 30ull * 86400 * 1000}, {3600, (uint32_t)INT32_MAX}}),
    [](const ::testing::TestParamInfo<TimingCase>& i) { return std::string(i.param.name); });

TEST(AudioTiming, backwardsAudioGivesTheNominalDuration)
{
    {
        Pkg p("alaw_back.mp4", nullptr, QP_AUDIO_ALAW, false, true);
        Bytes fr(320, 0xD5);
        p.audio(fr, 1000);
        p.audio(fr, 1040);
        // The time drops from 1040 to 900. The frame is still stored, with the 320 ticks that
        // follow from its 320 bytes.
        p.audio(fr, 900);
        p.audio(fr, 940);
    }
    auto m = h::movie("alaw_back.mp4");
    EXPECT_EQ(h::durations(m.tracks[(size_t)m.audio]), (std::vector<uint32_t>{320, 320, 320, 320}));
}

TEST(Synchronisation, audioBeforeVideoIsKeptAndLateFirstAudioIsDropped)
{
    {
        Pkg p("sync1.mp4", nullptr, QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
        Bytes fr(320, 0xD5);
        EXPECT_EQ(p.audio(fr, 900), 1);
        EXPECT_EQ(p.video(h::keyFrame(), 1000), 1);
        EXPECT_EQ(p.audio(fr, 940), 1);
    }
    // Both audio frames are stored, the one at 900 too, although it is earlier than the first
    // picture at 1000.
    EXPECT_EQ(h::movie("sync1.mp4").tracks[1].frames, 2u);
    {
        Pkg p("sync2.mp4", nullptr, QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
        Bytes fr(320, 0xD5);
        EXPECT_EQ(p.video(h::keyFrame(), 2000), 1);
        // The video has already started at 2000, so a first audio frame from 1500 would lie before
        // it. The result is 1 all the same: a caller cannot tell from it that the frame was left
        // out.
        EXPECT_EQ(p.audio(fr, 1500), 1) << "dropped, reported as done";
        EXPECT_EQ(p.audio(fr, 2000), 1);
        EXPECT_EQ(p.audio(fr, 2040), 1);
    }
    auto m = h::movie("sync2.mp4");
    // Three calls returned 1, yet the track holds only the frames at 2000 and 2040.
    EXPECT_EQ(m.tracks[(size_t)m.audio].frames, 2u);
}

TEST(FrameNalUnits, everySliceAndSeiIsKeptAndParameterSetsGoToTheRecord)
{
    // AUD first, SPS/PPS, SEI, then two IDR slices, the second behind a
    // three-byte start code.
    Bytes key = h::annexB({h::aud(), h::sps(), h::pps(), h::sei(), h::idr(1), h::idr(2, 16)}, 1u << 5);
    // Kept for the comparison after packaging, which proves that start codes are not turned into
    // lengths in the caller's buffer.
    Bytes keyCopy = key;
    Bytes p2 = h::annexB({h::slice(3), h::slice(4)}, 1u << 1);
    {
        Pkg p("nals.mp4", "nals.qdx", QP_VIDEO_H264, true, false);
        ASSERT_EQ(p.video(key), 1);
        ASSERT_EQ(p.video(p2), 1);
    }
    EXPECT_EQ(key, keyCopy) << "the caller's frame is never written";
    auto m = h::movie("nals.mp4");
    const auto& v = m.tracks[(size_t)m.video];
    // Only the SEI and the slices count, 9 + 24 + 20 = 53 bytes; the delimiter and the parameter
    // sets are left out. The slice that came behind a three-byte start code gets a four-byte
    // length like the others.
    EXPECT_EQ(v.sizes, (std::vector<uint32_t>{4 + 5 + 4 + 20 + 4 + 16, 4 + 12 + 4 + 12}));
    EXPECT_EQ(v.stss, (std::vector<uint32_t>{1}));
    Bytes avcc = v.config;
    ASSERT_GE(avcc.size(), 6u);
    EXPECT_EQ(avcc[1], 0x42);
    // The upper three bits are always set, and the low five give the number of SPS, here one.
    EXPECT_EQ(avcc[5], 0xE1);

    // The index header holds the parameter sets of the first key frame.
    Bytes q = t::readFile("nals.qdx");
    Bytes params = h::annexB({h::sps(), h::pps()});
    // The length is stored big-endian at 28 and counts the start codes: 4 + 7 + 4 + 4 = 19 bytes,
    // which begin at 32.
    EXPECT_EQ(h::be32(q, 28), params.size());
    EXPECT_EQ(Bytes(q.begin() + 32, q.begin() + 32 + (long)params.size()), params);
    EXPECT_EQ(Bytes(q.begin(), q.begin() + 16),
              (Bytes{1, 3, 2, 0x0F, 1, 0, 0, 1, 0, 0, 0, 0, 'a', 'v', 'c', '1'}));
    // The header stores the rate of 25 as 250, in tenths of a frame per second; the width follows
    // it.
    EXPECT_EQ(h::be32(q, 16), 250u);
    EXPECT_EQ(h::be32(q, 20), 640u);

    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg("nals.mp4", &info, 0);
    ASSERT_NE(u, nullptr);
    QpReadRequest rq{};
    rq.type = 1;
    rq.frame = 1;
    ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    // The reader puts the parameter sets back in front of the key frame and turns each length into
    // a four-byte start code. The delimiter was not stored and does not come back.
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::sps(), h::pps(), h::sei(), h::idr(1), h::idr(2, 16)}));
    EXPECT_EQ(rq.kind, 1);
    rq.frame = 2;
    ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), h::annexB({h::slice(3), h::slice(4)}));
    EXPECT_EQ(rq.kind, 0);
    QP_CloseUnpkg(u);
}

TEST(FrameNalUnits, aFrameWithoutStartCodeIsRefused)
{
    {
        Pkg p("nostart.mp4", nullptr, QP_VIDEO_H264, true, false);
        EXPECT_EQ(p.video(h::keyFrame()), 1);
        // The refused frame takes no sample and does not stop the package: the P frame after it is
        // accepted, which makes two frames.
        EXPECT_EQ(p.video(Bytes{0x01, 0x02, 0x03, 0x04, 0x05}), MP4_RET_BAD_FRAME);
        EXPECT_EQ(p.video(h::pFrame()), 1);
    }
    EXPECT_EQ(h::movie("nostart.mp4").tracks[0].frames, 2u);
}

TEST(Aac, withoutInfoEveryFrameIsRefusedUntilAValidAdtsHeader)
{
    Bytes raw(100, 0x21);
    // The payload has the same bytes as raw, so what is stored without the header can be compared
    // with raw at the end.
    Bytes adts(7 + 100, 0x21);
    uint8_t hdr[7] = {0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC};  // LC, 44100, stereo, 107 bytes
    std::memcpy(adts.data(), hdr, 7);
    {
        Pkg p("aac.mp4", "aac.qdx", QP_AUDIO_AAC, false, true);
        // Without audio information the stream parameters can come only from an ADTS header, so
        // frames are refused until one arrives.
        EXPECT_EQ(p.audio(raw), MP4_RET_BAD_ADTS);
        EXPECT_EQ(p.audio(raw), MP4_RET_BAD_ADTS);
        EXPECT_EQ(p.audio(adts), 1);
        EXPECT_EQ(p.audio(adts), 1);
    }
    auto m = h::movie("aac.mp4");
    const auto& a = m.tracks[(size_t)m.audio];
    EXPECT_EQ(a.sizes, (std::vector<uint32_t>{100, 100}));
    EXPECT_EQ(a.sampleRate, 44100u);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.esds.objectType, 2);
    Bytes q = t::readFile("aac.qdx");
    // Object type 2 and two channels, then the rate as four big-endian bytes: 00 00 AC 44 is
    // 44100.
    EXPECT_EQ(Bytes(q.begin() + 1008, q.begin() + 1014), (Bytes{2, 2, 0, 0, 0xAC, 0x44}));

    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg("aac.mp4", &info, 0);
    ASSERT_NE(u, nullptr);
    QpReadRequest rq{};
    rq.type = 2;
    rq.frame = 1;
    ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    // The file holds 100 bytes per frame; the reader builds a new 7-byte header in front of them.
    ASSERT_EQ(rq.size, 107);
    EXPECT_EQ(rq.data[3] & 3, 0);
    EXPECT_EQ(((rq.data[4] << 3) | (rq.data[5] >> 5)), 107) << "frame length equals the delivered size";
    QP_CloseUnpkg(u);
    info = QpUnpkgInfo{};
    // With rawAac set before the open, the reader delivers the 100 stored bytes without a header.
    info.rawAac = 1;
    u = QP_OpenUnpkg("aac.mp4", &info, 0);
    ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
    EXPECT_EQ(Bytes(rq.data, rq.data + rq.size), raw);
    QP_CloseUnpkg(u);
}

TEST(Aac, aCrcBehindTheAdtsHeaderIsNotStored)
{
    Bytes frame(9 + 50, 0x33);
    // The bytes 07 7F give 7 * 8 + 3 = 59, which is the 7-byte header, the 2-byte CRC and 50 bytes
    // of payload.
    uint8_t hdr[7] = {0xFF, 0xF0, 0x50, 0x80, 0x07, 0x7F, 0xFC};  // protection absent 0, 59 bytes
    std::memcpy(frame.data(), hdr, 7);
    frame[7] = 0xC1;  // CRC
    frame[8] = 0xC2;
    {
        Pkg p("aac_crc.mp4", nullptr, QP_AUDIO_AAC, false, true);
        EXPECT_EQ(p.audio(frame), 1);
    }
    auto m = h::movie("aac_crc.mp4");
    EXPECT_EQ(m.tracks[(size_t)m.audio].sizes, (std::vector<uint32_t>{50}));
}

TEST(Aac, audioInfoConfiguresTheTrackAtOpen)
{
    // Object type, channels and sample rate. With these the track is configured before the first
    // frame, so a frame without an ADTS header is accepted.
    QpAudioInfo ai{2, 1, 16000};
    {
        Pkg p("aac_info.mp4", nullptr, QP_AUDIO_AAC, false, true, 0, 25, &ai);
        Bytes noHeader(60, 0x44);
        EXPECT_EQ(p.audio(noHeader), 1) << "ADTS-invalid: stored as it is";
        EXPECT_EQ(p.audio(noHeader), 1);
    }
    auto m = h::movie("aac_info.mp4");
    const auto& a = m.tracks[(size_t)m.audio];
    EXPECT_EQ(a.sizes, (std::vector<uint32_t>{60, 60}));
    EXPECT_EQ(a.sampleRate, 16000u);
    EXPECT_EQ(a.channels, 1);
}

TEST(Index, theTwentyFifthFrameAppendsABlock)
{
    Pkg p("blocks.mp4", "blocks.qdx", QP_VIDEO_H264, true, false);
    p.video(h::keyFrame());
    for (int i = 1; i < 24; ++i)
        p.video(h::pFrame());
    // Records are collected in blocks of 25, so after 24 frames only the header is in the file.
    EXPECT_EQ(t::readFile("blocks.qdx").size(), 1024u);
    p.video(h::pFrame());
    Bytes q = t::readFile("blocks.qdx");
    // 25 records of 40 bytes make a block of 1000, written while the package is still open.
    ASSERT_EQ(q.size(), 1024u + 1000);
    EXPECT_EQ(q[1024], 'V');
    EXPECT_EQ(q[1025], 1) << "first frame is key";
    EXPECT_EQ(h::le(q, 1024 + 16, 8), 24u) << "size with its four-byte length";
    // The first sample lies behind the 36-byte ftyp box and the 8-byte mdat header.
    EXPECT_EQ(h::le(q, 1024 + 32, 8), 44u) << "offset in the MP4";
    EXPECT_EQ(h::le(q, 1024 + 24 * 40 + 8, 4), 25u);
    p.video(h::pFrame());
    p.close();
    // The twenty-sixth frame started a second block with a single record.
    EXPECT_EQ(t::readFile("blocks.qdx").size(), 1024u + 1000 + 40) << "close writes the unfinished block";
}

TEST(Open, failuresAndAMissingIndex)
{
    QpPackageInfo info{};
    info.fps = 25;
    EXPECT_EQ(QP_OpenPackage(nullptr, 1, 0, "x.mp4", nullptr, 0x100, 0), nullptr);
    EXPECT_EQ(QP_OpenPackage(&info, 1, 0, "no/such/dir/x.mp4", nullptr, 0x100, 0), nullptr);
    std::string longPath(1100, 'a');
    EXPECT_EQ(QP_OpenPackage(&info, 1, 0, longPath.c_str(), nullptr, 0x100, 0), nullptr);
    info.fps = 0;
    EXPECT_EQ(QP_OpenPackage(&info, 1, 0, "x.mp4", nullptr, 0x100, 0), nullptr) << "video needs a rate";
    // The rate is set back so that the call below can fail only because of the codec.
    info.fps = 25;
    EXPECT_EQ(QP_OpenPackage(&info, 0, 1, "x.mp4", nullptr, 0x104, 0), nullptr) << "audio id 4 is not a codec";
    // An index that cannot be created does not stop the MP4: the package opens and takes frames
    // without it.
    Pkg p("noindex.mp4", "no/such/dir/x.qdx", QP_VIDEO_H264, true, false);
    ASSERT_NE(p.p, nullptr);
    EXPECT_EQ(p.video(h::keyFrame()), 1);
    // A frame for a track the package lacks gives 0, not an error code; an unknown frame type and
    // a null record below do the same.
    EXPECT_EQ(p.audio(Bytes(320, 1)), 0) << "no audio track";
    QpFrameRecord other{};
    other.type = 7;
    Bytes k = h::keyFrame();
    other.data = k.data();
    other.size = (int32_t)k.size();
    EXPECT_EQ(QP_PackageOneFrame(p.p, &other), 0);
    EXPECT_EQ(QP_PackageOneFrame(p.p, nullptr), 0);
    QP_ClosePackage(nullptr);
    EXPECT_EQ(QP_InitSDK(0, 0), 1);
}

TEST(H265, parameterSetsAndCraKeyFrames)
{
    Bytes vps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60, 0, 0, 3, 0, 0x90, 0, 0, 3, 0, 0, 3, 0, 0x3c, 0x92, 0x80, 0x90};
    Bytes sps = {0x42, 0x01, 0x01, 0x01, 0x60, 0, 0, 3, 0, 0x90, 0, 0, 3, 0, 0, 3, 0, 0x3c, 0xa0, 0x0a, 0x08, 0x0f, 0x16, 0x59, 0x2a, 0x49, 0x32, 0xbc, 0x05, 0xa0, 0x20, 0, 0, 3, 0, 0x20, 0, 0, 3, 3, 0x21};
    Bytes pps = {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40};
    Bytes cra(30, 0x55);
    // The type sits in bits 1 to 6 of the first byte. Type 21 is a CRA picture, which has to enter
    // the sync table like an IDR.
    cra[0] = 21 << 1;
    cra[1] = 1;
    Bytes trail(20, 0x66);
    trail[0] = 1 << 1;
    trail[1] = 1;
    {
        Pkg p("hevc.mp4", "hevc.qdx", QP_VIDEO_H265, true, false);
        EXPECT_EQ(p.video(h::annexB({vps, sps, pps, cra})), 1);
        EXPECT_EQ(p.video(h::annexB({trail})), 1);
    }
    auto m = h::movie("hevc.mp4");
    const auto& v = m.tracks[(size_t)m.video];
    EXPECT_STREQ(v.entryType, "hvc1");
    EXPECT_EQ(v.stss, (std::vector<uint32_t>{1}));
    // 4 + 30 and 4 + 20: the three parameter sets are not part of the first sample.
    EXPECT_EQ(v.sizes, (std::vector<uint32_t>{34, 24}));
    Bytes q = t::readFile("hevc.qdx");
    // 12 is the size of three four-byte start codes, one in front of each parameter set.
    EXPECT_EQ(h::be32(q, 28), (uint32_t)(12 + vps.size() + sps.size() + pps.size()));
    EXPECT_EQ(Bytes(q.begin() + 12, q.begin() + 16), (Bytes{'h', 'v', 'c', '1'}));
}

}  // namespace

namespace {

TEST(FrameNalUnits, parameterSetsHandedInAloneTakeNoTimeAndNoSample)
{
    {
        Pkg p("params_alone.mp4", nullptr, QP_VIDEO_H264, true, false);
        // Accepted with 1 although there is no picture in it. The slice that follows with the same
        // timestamp must still be treated as the first frame; otherwise its duration would be zero
        // instead of the nominal 3600.
        EXPECT_EQ(p.video(h::annexB({h::sps(), h::pps()}), 1000), 1);
        EXPECT_EQ(p.video(h::annexB({h::idr(1)}), 1000), 1);
        EXPECT_EQ(p.video(h::pFrame(), 1040), 1);
    }
    auto m = h::movie("params_alone.mp4");
    const auto& v = m.tracks[(size_t)m.video];
    EXPECT_EQ(v.frames, 2u);
    EXPECT_EQ(h::durations(v), (std::vector<uint32_t>{3600, 3600}));
    EXPECT_EQ(v.stss, (std::vector<uint32_t>{1}));
    EXPECT_EQ(v.config.size(), 6u + 2 + h::sps().size() + 1 + 2 + h::pps().size());
}

TEST(FrameNalUnits, parameterSetsBeyondTheIndexAreaStayOutOfTheIndexOnly)
{
    // With start codes the sets take 904 and 204 bytes. The first fits the area, but both together
    // make 1108 and would run past its end.
    Bytes bigSps(900, 0x11), bigPps(200, 0x22);
    bigSps[0] = 0x67;
    bigPps[0] = 0x68;
    {
        Pkg p("big_params.mp4", "big_params.qdx", QP_VIDEO_H264, true, false);
        EXPECT_EQ(p.video(h::annexB({bigSps, bigPps, h::idr(1)})), 1);
    }
    Bytes q = t::readFile("big_params.qdx");
    EXPECT_EQ(h::be32(q, 28), 904u) << "the PPS would pass the 976-byte area";
    // The area starts at 32, so its 976 bytes end at 1008, right where the audio information
    // begins.
    EXPECT_EQ(q[1008], 0) << "the audio information is untouched";
    auto m = h::movie("big_params.mp4");
    EXPECT_EQ(m.tracks[0].config.size(), 6u + 2 + 900 + 1 + 2 + 200) << "the MP4 keeps both";
}

// A stream target whose bytes outlive the writer, to see what close left.
class KeptMemory : public qmp4::Target {
public:
    explicit KeptMemory(qmp4::MemTarget& m) : m_(m) {}
    int read(uint8_t* b, int n) override { return m_.read(b, n); }
    int write(const uint8_t* b, int n) override { return m_.write(b, n); }
    int64_t seek(int64_t o, int w) override { return m_.seek(o, w); }
    int64_t size() override { return m_.size(); }

private:
    qmp4::MemTarget& m_;
};

TEST(MoovPlacement, aFaststartThatCannotShiftPutsTheMoovAtTheEnd)
{
    // Without a file to read the media data back from, the shift cannot run.
    qmp4::MemTarget mem;
    auto w = qmp4::Mp4Writer::open(
        std::make_unique<qmp4::ByteStream>(std::make_unique<KeptMemory>(mem), true, 4096), QP_MOOV_FASTSTART);
    ASSERT_NE(w, nullptr);
    w->addVideoTrack(64, 64, 25, "avc1");
    // The writer takes samples as they go into the file: a four-byte length of 4, then the unit.
    // These 8 bytes and the box header give the mdat size of 16 checked below.
    Bytes s = {0, 0, 0, 4, 0x65, 1, 2, 3};
    qmp4::Piece pc{s.data(), s.size()};
    ASSERT_EQ(w->writeVideoSample(&pc, 1, 3600, 1), 1);
    // The moov is written by close, so the bytes are taken only afterwards; mem outlives the
    // writer for that reason.
    w->close();
    Bytes b = mem.take();
    t::writeFile("faststart_fallback.mp4", b);
    auto top = h::topBoxes("faststart_fallback.mp4");
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[1].type, "mdat");
    EXPECT_EQ(top[1].size, 16);
    EXPECT_EQ(top[2].type, "moov");
    // The offset stays at 36 + 8 = 44, since the media data was not moved to make room in front of
    // it.
    EXPECT_EQ(h::movie("faststart_fallback.mp4").tracks[0].chunkOffsets, (std::vector<uint64_t>{44}));
}

}  // namespace

namespace {

TEST(WriteFailure, aFullDiskIsReportedAndLaterFramesAreTriedAgain)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // A small write buffer makes the failure show early: a sample takes 4 + 1500 bytes, so the
    // third one passes 4096.
    QP_InitSDK(4096, 0);
    {
        Pkg p("/dev/full", nullptr, QP_VIDEO_H264, true, false);
        ASSERT_NE(p.p, nullptr);
        Bytes big = h::annexB({h::idr(1, 1500)});
        int failures = 0, first = -1;
        for (int i = 0; i < 10; ++i) {
            int r = p.video(big);
            if (r == MP4_RET_WRITE_FAIL) {
                ++failures;
                if (first < 0)
                    first = i;
            } else {
                EXPECT_EQ(r, 1);
            }
        }
        // At least two failures show that the package goes on trying to write after the first one.
        EXPECT_GE(failures, 2) << "every flush that fails is reported";
        EXPECT_LE(first, 3);
    }  // closing a package whose file is full must not crash
    // The setting applies to packages opened later too, so it is put back for the tests that
    // follow.
    QP_InitSDK(0, 0);
}

}  // namespace

namespace {

// A process killed between two blocks of the index leaves an MP4 that holds
// every frame the index names: the media bytes reach the file before the
// block that points at them, however large the write buffer.
TEST(Index, everyFrameABlockNamesIsInTheFileAlready)
{
    QP_InitSDK(0x80000, 0);
    Pkg p("ordered.mp4", "ordered.qdx", QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true);
    ASSERT_NE(p.p, nullptr);
    Bytes pcm(320, 0xD5);
    // 25 frames per track complete one index block each. Their media data is about 8400 bytes, far
    // below the large buffer, so it reaches the file only if writing a block forces it out.
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(p.video(i == 0 ? h::keyFrame() : h::pFrame(), 1000 + 40 * i), 1);
        ASSERT_EQ(p.audio(pcm, 1000 + 40 * i), 1);
    }
    Bytes q = t::readFile("ordered.qdx");
    ASSERT_EQ(q.size(), 1024u + 2 * 1000) << "a block of each track";
    uint64_t end = 0;
    // Takes the highest end of any sample the index names, which is the offset at byte 32 plus the
    // size at byte 16 of the record.
    for (size_t at = 1024; at < q.size(); at += 40)
        end = std::max<uint64_t>(end, h::le(q, at + 32, 8) + h::le(q, at + 16, 8));
    // Checked before close, because close would write out the buffer and hide a wrong order.
    EXPECT_GE(t::readFile("ordered.mp4").size(), end);
    p.close();
    QP_InitSDK(0, 0);
}

struct CloseCase {
    const char* name;
    int32_t result;
    // Makes writing fail at some point; the package has its index.
    std::function<void(Pkg&)> feed;
};

class ClosedPackage : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosedPackage, closeSaysWhetherTheFileIsWhole)
{
    // Writing past the size limit raises this signal, which would end the process; when it is
    // ignored, the write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    const CloseCase& c = GetParam();
    const std::string base = std::string("close_") + c.name;
    struct rlimit old;
    // The limit holds for the whole process, so it is saved here and restored before the files are
    // read and other tests run.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    int32_t r;
    {
        Pkg p(base + ".mp4", (base + ".qdx").c_str(), QP_VIDEO_H264, true, false);
        ASSERT_NE(p.p, nullptr);
        c.feed(p);
        r = QP_ClosePackageChecked(p.p);
        // The checked close has already ended the package; clearing p keeps the destructor from
        // closing it again.
        p.p = nullptr;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(r, c.result);
    // Whatever happened, the frames that reached the file read through the index.
    QpFileInfo fi{};
    QpIndexFile* x = QP_OpenFile((base + ".mp4").c_str(), 0, (base + ".qdx").c_str(), &fi, 0);
    ASSERT_NE(x, nullptr);
    // Each case feeds at least 25 frames before the limit is set, so the first block and its
    // frames are on disk even when close fails.
    EXPECT_GE(fi.videoFrames, 25u);
    QP_CloseFile(x);
    EXPECT_EQ(QP_ClosePackageChecked(nullptr), 0);
}

void feedFrames(Pkg& p, int n)
{
    // A key frame every 25 frames and steps of 40 ms from 1000 on, so 25 calls fill exactly one
    // index block.
    for (int i = 0; i < n; ++i)
        p.video(i % 25 == 0 ? h::keyFrame() : h::pFrame(), 1000 + 40 * i);
}

// The file system is full from the file's current size plus a few bytes on.
void limitFileSizeToNow(const std::string& path)
{
    struct rlimit lim;
    getrlimit(RLIMIT_FSIZE, &lim);
    // Only the soft limit is lowered, so it can be raised again later. The 16 spare bytes are too
    // few for a moov or another large frame.
    lim.rlim_cur = t::readFile(path).size() + 16;
    setrlimit(RLIMIT_FSIZE, &lim);
}

// The names are part of the test: the file is called "close_" plus the name, and the failing cases
// measure it under that same path. Renaming a case means changing its path too.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosedPackage,
    ::testing::Values(CloseCase{"whole", 1, [](Pkg& p) { feedFrames(p, 30); }},
                      CloseCase{"moov_does_not_fit", MP4_RET_WRITE_FAIL,
                                [](Pkg& p) {
                                    feedFrames(p, 25);  // the block sends the frames to the file
                                    limitFileSizeToNow("close_moov_does_not_fit.mp4");
                                }},
                      CloseCase{"frames_lost_before_a_moov_that_fits", MP4_RET_WRITE_FAIL,
                                [](Pkg& p) {
                                    feedFrames(p, 25);
                                    limitFileSizeToNow("close_frames_lost_before_a_moov_that_fits.mp4");
                                    Bytes big = h::annexB({h::idr(1, 4000)});
                                    EXPECT_EQ(p.video(big, 3000), 1);  // still in the buffer
                                    // With the large frame these are 25 more, which completes the
                                    // second block. Its flush meets the limit, and the buffered
                                    // frames are lost.
                                    for (int i = 0; i < 24; ++i)
                                        p.video(h::pFrame(), 3040 + 40 * i);  // the block flushes: fails
                                    struct rlimit lim;
                                    getrlimit(RLIMIT_FSIZE, &lim);
                                    // Raises the soft limit to the hard one. The moov now fits, so
                                    // a failing result can come only from close remembering the
                                    // lost frames.
                                    lim.rlim_cur = lim.rlim_max;
                                    setrlimit(RLIMIT_FSIZE, &lim);  // room again for the moov
                                }}),
    [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

}  // namespace
