// The play stream's tag and metadata conversions, the custom-data walk, the
// publish stream's message bodies (golden bytes written by hand from the
// wire format) and the address as logs show it. No network.
#include "qmc_log.h"
#include "qmc_player_stream.h"
#include "qmc_publish_stream.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qmc;
using qmctest::Recorder;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes filled(size_t n, uint8_t first, uint8_t fill)
{
    Bytes b(n, fill);
    b[0] = first;
    return b;
}

Bytes be(uint64_t v, int n)
{
    Bytes b(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    return b;
}

const Bytes kSc = {0, 0, 0, 1};

class PlayConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::instance().install();
        Recorder::instance().clear();
    }
    void TearDown() override { QMC_RegisterCallback(nullptr, nullptr); }
    std::vector<qmctest::DataCall> calls() { return Recorder::instance().allData(); }
    RtmpPlayerStream stream{reinterpret_cast<void*>(0x1234)};
};

// An AVC sequence header: one SPS of 20 bytes and two PPS of 4 bytes.
const Bytes kSps = filled(20, 0x67, 0x11);
const Bytes kPps1 = filled(4, 0x68, 0x21);
const Bytes kPps2 = filled(4, 0x68, 0x22);

Bytes avcHeaderTag()
{
    return cat({{0x17, 0x00, 0, 0, 0, 0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1}, be(kSps.size(), 2), kSps, {0x02},
                be(kPps1.size(), 2), kPps1, be(kPps2.size(), 2), kPps2});
}

Bytes avcTag(bool key, std::initializer_list<Bytes> units)
{
    Bytes t = {static_cast<uint8_t>(key ? 0x17 : 0x27), 0x01, 0, 0, 0};
    for (const auto& u : units)
        t = cat({t, be(u.size(), 4), u});
    return t;
}

const Bytes kParams = cat({kSc, kSps, kSc, kPps1, kSc, kPps2});

TEST_F(PlayConversion, AvcParameterSetsGoInFrontOfKeyFramesOnly)
{
    const Bytes idr = filled(1000, 0x65, 0x5A);
    const Bytes p = filled(500, 0x41, 0x3C);
    EXPECT_TRUE(stream._OnVideoData(avcHeaderTag().data(), static_cast<int>(avcHeaderTag().size()), 0));
    EXPECT_TRUE(calls().empty()) << "the sequence header itself is not delivered";
    const Bytes k = avcTag(true, {idr});
    const Bytes n = avcTag(false, {p});
    stream._OnVideoData(k.data(), static_cast<int>(k.size()), 40);
    stream._OnVideoData(n.data(), static_cast<int>(n.size()), 80);
    const auto c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].type, QMC_DATATYPE_H264_KEY);
    EXPECT_EQ(c[0].len, 44 + 1000);
    EXPECT_EQ(c[0].data, cat({kParams, kSc, idr}));
    EXPECT_EQ(c[0].ts, 40);
    EXPECT_EQ(c[0].ts2, 40);
    EXPECT_EQ(c[1].type, QMC_DATATYPE_H264);
    EXPECT_EQ(c[1].len, 504);
    EXPECT_EQ(c[1].data, cat({kSc, p}));
}

TEST_F(PlayConversion, EverySliceOfATagIsDeliveredAfterALeadingSei)
{
    stream._OnVideoData(avcHeaderTag().data(), static_cast<int>(avcHeaderTag().size()), 0);
    const Bytes sei = filled(12, 0x06, 0x05);
    const Bytes s1 = filled(30, 0x65, 0x01), s2 = filled(31, 0x65, 0x02), s3 = filled(32, 0x65, 0x03);
    const Bytes k = avcTag(true, {sei, s1, s2, s3});
    stream._OnVideoData(k.data(), static_cast<int>(k.size()), 0);
    const Bytes n = avcTag(false, {filled(9, 0x41, 1), filled(10, 0x41, 2)});
    stream._OnVideoData(n.data(), static_cast<int>(n.size()), 40);
    const auto c = calls();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].data, cat({kParams, kSc, s1, kSc, s2, kSc, s3}));
    EXPECT_EQ(c[1].data, cat({kSc, filled(9, 0x41, 1), kSc, filled(10, 0x41, 2)}));
}

TEST_F(PlayConversion, AvcWithoutSequenceHeader)
{
    const Bytes idr = filled(50, 0x65, 0x77);
    const Bytes n = avcTag(false, {filled(20, 0x41, 1)});
    stream._OnVideoData(n.data(), static_cast<int>(n.size()), 0);
    EXPECT_TRUE(calls().empty()) << "an inter frame before any sequence header";
    const Bytes k = avcTag(true, {idr});
    stream._OnVideoData(k.data(), static_cast<int>(k.size()), 0);
    const auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].type, QMC_DATATYPE_H264_KEY);
    EXPECT_EQ(c[0].data, cat({kSc, idr})) << "a key frame gets a start code in front";
}

struct BadTagCase {
    const char* name;
    Bytes tag;
};

class PlayBadTag : public PlayConversion, public ::testing::WithParamInterface<BadTagCase> {};

TEST_P(PlayBadTag, IsSkippedAndTheStreamGoesOn)
{
    stream._OnVideoData(avcHeaderTag().data(), static_cast<int>(avcHeaderTag().size()), 0);
    const Bytes& bad = GetParam().tag;
    EXPECT_TRUE(stream._OnVideoData(bad.data(), static_cast<int>(bad.size()), 0));
    EXPECT_TRUE(calls().empty());
    // The stored parameter sets survived a bad header.
    const Bytes k = avcTag(true, {filled(8, 0x65, 1)});
    stream._OnVideoData(k.data(), static_cast<int>(k.size()), 0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].data, cat({kParams, kSc, filled(8, 0x65, 1)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayBadTag,
    ::testing::Values(
        BadTagCase{"nal_longer_than_the_tag", cat({{0x17, 1, 0, 0, 0}, be(100, 4), filled(10, 0x65, 0)})},
        BadTagCase{"second_nal_longer_than_the_tag",
                   cat({{0x27, 1, 0, 0, 0}, be(2, 4), {0x41, 0}, be(0xFFFFFFF0u, 4), {0x41}})},
        BadTagCase{"negative_nal_length", cat({{0x17, 1, 0, 0, 0}, be(0x80000000u, 4), {0x65}})},
        BadTagCase{"sei_length_past_the_tag", cat({{0x17, 1, 0, 0, 0}, be(40, 4), {0x06, 1, 2}})},
        BadTagCase{"header_sps_past_the_tag", {0x17, 0, 0, 0, 0, 1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0x01, 0x00, 0x67}},
        BadTagCase{"header_pps_count_past_the_tag",
                   cat({{0x17, 0, 0, 0, 0, 1, 0x64, 0, 0x1F, 0xFF, 0xE1}, be(2, 2), {0x67, 0}, {0x05}, be(1, 2),
                        {0x68}})},
        BadTagCase{"header_cut_before_the_sps_length", {0x17, 0, 0, 0, 0, 1, 0x64}},
        BadTagCase{"four_bytes", {0x17, 1, 0, 0}}),
    [](const ::testing::TestParamInfo<BadTagCase>& i) { return std::string(i.param.name); });

TEST_F(PlayConversion, LargeParameterSetsGrowTheBuffer)
{
    const Bytes bigSps = filled(3000, 0x67, 0x42);
    const Bytes h = cat({{0x17, 0x00, 0, 0, 0, 0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1}, be(bigSps.size(), 2), bigSps,
                         {0x01}, be(kPps1.size(), 2), kPps1});
    stream._OnVideoData(h.data(), static_cast<int>(h.size()), 0);
    const Bytes k = avcTag(true, {filled(5, 0x65, 0)});
    stream._OnVideoData(k.data(), static_cast<int>(k.size()), 0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].data, cat({kSc, bigSps, kSc, kPps1, kSc, filled(5, 0x65, 0)}));
}

struct AudioCase {
    const char* name;
    Bytes tag;
    int type; // -1: nothing delivered
    Bytes payload;
};

class PlayAudio : public PlayConversion, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(PlayAudio, Delivers)
{
    const auto& c = GetParam();
    EXPECT_TRUE(stream._OnAudioData(c.tag.data(), static_cast<int>(c.tag.size()), 77));
    const auto got = calls();
    if (c.type < 0) {
        EXPECT_TRUE(got.empty());
        return;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, c.type);
    EXPECT_EQ(got[0].data, c.payload);
    EXPECT_EQ(got[0].ts, 77);
    EXPECT_EQ(got[0].ts2, 77);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayAudio,
    ::testing::Values(AudioCase{"alaw", {0x72, 1, 2, 3}, 17, {1, 2, 3}}, AudioCase{"mulaw", {0x82, 9}, 18, {9}},
                      AudioCase{"format_9", {0x90, 4, 5}, 26, {4, 5}},
                      AudioCase{"aac_frame", {0xAF, 0x01, 0x21, 0x10}, 21, {0x21, 0x10}},
                      AudioCase{"aac_config_of_four_bytes", {0xAF, 0x00, 0x12, 0x10}, 22, {0x12, 0x10}},
                      AudioCase{"aac_other_packet_type", {0xAF, 0x02, 1}, -1, {}},
                      AudioCase{"aac_cut_to_one_byte", {0xAF}, -1, {}}, AudioCase{"mp3", {0x2F, 1, 2}, -1, {}},
                      AudioCase{"empty", {}, -1, {}}),
    [](const ::testing::TestParamInfo<AudioCase>& i) { return std::string(i.param.name); });

// ---- H.265 -------------------------------------------------------------------

const Bytes kVps = filled(12, 0x40, 0x01);
const Bytes kHsps = filled(30, 0x42, 0x01);
const Bytes kHpps = filled(6, 0x44, 0x01);
const Bytes kIdr = filled(300, 0x26, 0x01); // IDR_W_RADL
const Bytes kTrail = filled(70, 0x02, 0x01);

Bytes hvcc(int lengthSize)
{
    Bytes rec(23, 0);
    rec[0] = 1;
    rec[21] = static_cast<uint8_t>(0xFC | (lengthSize - 1));
    rec[22] = 3;
    for (const Bytes* u : {&kVps, &kHsps, &kHpps})
        rec = cat({rec, {static_cast<uint8_t>(0x80 | ((*u)[0] >> 1))}, be(1, 2), be(u->size(), 2), *u});
    return rec;
}

const Bytes kHevcAnnexB = cat({kSc, kVps, kSc, kHsps, kSc, kHpps});

struct HevcCase {
    const char* name;
    Bytes header;
    Bytes key;
    Bytes inter;
    Bytes wantKey;
    Bytes wantInter;
};

class PlayHevc : public PlayConversion, public ::testing::WithParamInterface<HevcCase> {};

TEST_P(PlayHevc, DeliversAnnexB)
{
    const auto& c = GetParam();
    for (const Bytes* t : {&c.header, &c.key, &c.inter})
        EXPECT_TRUE(stream._OnVideoData(t->data(), static_cast<int>(t->size()), 0));
    const auto got = calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, QMC_DATATYPE_H265_KEY);
    EXPECT_EQ(got[0].data, c.wantKey);
    EXPECT_EQ(got[1].type, QMC_DATATYPE_H265);
    EXPECT_EQ(got[1].data, c.wantInter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayHevc,
    ::testing::Values(
        HevcCase{"id12_hvcc_four_byte_lengths", cat({{0x1C, 0, 0, 0, 0}, hvcc(4)}),
                 cat({{0x1C, 1, 0, 0, 0}, be(kIdr.size(), 4), kIdr}),
                 cat({{0x2C, 1, 0, 0, 0}, be(kTrail.size(), 4), kTrail, be(kTrail.size(), 4), kTrail}),
                 cat({kHevcAnnexB, kSc, kIdr}), cat({kSc, kTrail, kSc, kTrail})},
        // A two-byte prefix of 256 to 511 begins with 00 01: only the header
        // tells it from a start code.
        HevcCase{"id12_hvcc_two_byte_lengths", cat({{0x1C, 0, 0, 0, 0}, hvcc(2)}),
                 cat({{0x1C, 1, 0, 0, 0}, be(kIdr.size(), 2), kIdr}),
                 cat({{0x2C, 1, 0, 0, 0}, be(kTrail.size(), 2), kTrail}), cat({kHevcAnnexB, kSc, kIdr}),
                 cat({kSc, kTrail})},
        HevcCase{"id12_annexb_header", cat({{0x1C, 0, 0, 0, 0}, kHevcAnnexB}), cat({{0x1C, 1, 0, 0, 0}, kSc, kIdr}),
                 cat({{0x2C, 1, 0, 0, 0}, kSc, kTrail}), cat({kHevcAnnexB, kSc, kIdr}), cat({kSc, kTrail})},
        HevcCase{"id13", cat({{0x1D, 10}, kHevcAnnexB}), cat({{0x1D, 12}, kSc, kIdr}), cat({{0x2D, 11}, kSc, kTrail}),
                 cat({kHevcAnnexB, kSc, kIdr}), cat({kSc, kTrail})}),
    [](const ::testing::TestParamInfo<HevcCase>& i) { return std::string(i.param.name); });

TEST_F(PlayConversion, HevcFrameWithALengthPastTheTagIsSkipped)
{
    const Bytes h = cat({{0x1C, 0, 0, 0, 0}, hvcc(4)});
    const Bytes bad = cat({{0x1C, 1, 0, 0, 0}, be(kIdr.size() + 1, 4), kIdr});
    stream._OnVideoData(h.data(), static_cast<int>(h.size()), 0);
    stream._OnVideoData(bad.data(), static_cast<int>(bad.size()), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(PlayConversion, QavVideo)
{
    const Bytes a = {0x1E, 0, 7, 8}, b = {0x1E, 1, 9}, other = {0x1E, 2, 9};
    for (const Bytes* t : {&a, &b, &other})
        stream._OnVideoData(t->data(), static_cast<int>(t->size()), 5);
    const auto got = calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, QMC_DATATYPE_QAV_0);
    EXPECT_EQ(got[0].data, (Bytes{7, 8}));
    EXPECT_EQ(got[1].type, QMC_DATATYPE_QAV_1);
    EXPECT_EQ(got[1].data, (Bytes{9}));
}

// ---- metadata ------------------------------------------------------------------

Bytes prop(const std::string& name, const Bytes& value)
{
    return cat({be(name.size(), 2), Bytes(name.begin(), name.end()), value});
}

Bytes num(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return cat({{0x00}, be(bits, 8)});
}

Bytes str(const std::string& s)
{
    return cat({{0x02}, be(s.size(), 2), Bytes(s.begin(), s.end())});
}

Bytes onMetaData(bool ecma, std::initializer_list<Bytes> props)
{
    Bytes b = cat({str("onMetaData"), ecma ? cat({{0x08}, be(props.size(), 4)}) : Bytes{0x03}});
    for (const auto& p : props)
        b = cat({b, p});
    return cat({b, {0, 0, 9}});
}

class PlayMetadata : public PlayConversion, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayMetadata, ObjectAndEcmaArrayAlike)
{
    const Bytes m = onMetaData(GetParam(), {prop("duration", num(0)), prop("width", num(320)),
                                            prop("height", num(240)), prop("videodatarate", num(600)),
                                            prop("framerate", num(29.97)), prop("videocodecid", num(7)),
                                            prop("audiosamplerate", num(8000)), prop("audiosamplesize", num(2)),
                                            prop("stereo", {0x01, 0x00}), prop("audiocodecid", num(10)),
                                            prop("encoder", str("Lavf59.27.100")), prop("publisherver", str("v9")),
                                            prop("audiochannels", num(1))});
    EXPECT_TRUE(stream._OnDataMessage(m.data(), static_cast<int>(m.size()), 0));
    const auto got = calls();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, QMC_DATATYPE_METADATA);
    EXPECT_EQ(got[0].len, static_cast<int>(sizeof(QMC_Metadata_t)));
    EXPECT_EQ(sizeof(QMC_Metadata_t), sizeof(void*) == 8 ? 72u : 56u);
    const QMC_Metadata_t& md = got[0].md;
    EXPECT_EQ(md.nVideoWidth, 320);
    EXPECT_EQ(md.nVideoHeight, 240);
    EXPECT_EQ(md.nVideoFrameRateNum, 2997);
    EXPECT_EQ(md.nVideoFrameRateDen, 100);
    EXPECT_EQ(md.nVideoCodecId, 1);
    EXPECT_EQ(md.nAudioDataType, 23);
    EXPECT_EQ(md.nAudioSampleRate, 8000);
    EXPECT_EQ(md.nAudioSampleBits, 16);
    EXPECT_EQ(md.nAudioChannels, 1);
    EXPECT_FALSE(got[0].hasInfo);
    ASSERT_TRUE(got[0].hasVer);
    EXPECT_EQ(got[0].pubVer, "v9");
    EXPECT_EQ(got[0].ts, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, PlayMetadata, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ecma_array" : "object"; });

struct RateCase {
    double rate;
    int num, den;
};

class PlayFrameRate : public PlayConversion, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PlayFrameRate, Fraction)
{
    const Bytes m = onMetaData(false, {prop("framerate", num(GetParam().rate)), prop("videocodecid", num(13))});
    stream._OnDataMessage(m.data(), static_cast<int>(m.size()), 0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].md.nVideoFrameRateNum, GetParam().num);
    EXPECT_EQ(calls()[0].md.nVideoFrameRateDen, GetParam().den);
    EXPECT_EQ(calls()[0].md.nVideoCodecId, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, PlayFrameRate,
                         ::testing::Values(RateCase{25, 25, 1}, RateCase{30, 30, 1}, RateCase{12.5, 125, 10},
                                           RateCase{29.97, 2997, 100}));

TEST_F(PlayConversion, MetadataCutShortDeliversWhatWasRead)
{
    Bytes m = onMetaData(false, {prop("width", num(640)), prop("height", num(480))});
    m.resize(m.size() - 8); // into the height's number
    stream._OnDataMessage(m.data(), static_cast<int>(m.size()), 0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].md.nVideoWidth, 640);
    EXPECT_EQ(calls()[0].md.nVideoHeight, 0);
}

// ---- custom data ------------------------------------------------------------------

TEST_F(PlayConversion, CustomDataWithAndWithoutItsText)
{
    const std::string text = "{\"k\":1}";
    const Bytes with = RtmpStreamBase::CustomDataMessage(reinterpret_cast<const uint8_t*>(text.data()),
                                                         static_cast<int>(text.size()));
    const Bytes without = cat({str("onCustomData"), {0x03}, prop("other", str("x")), {0, 0, 9}});
    const Bytes notAString = {0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    stream._OnDataMessage(with.data(), static_cast<int>(with.size()), 0);
    stream._OnDataMessage(without.data(), static_cast<int>(without.size()), 0);
    stream._OnDataMessage(notAString.data(), static_cast<int>(notAString.size()), 0);
    const auto got = calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, QMC_DATATYPE_CUSTOM);
    EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), text);
    EXPECT_EQ(got[1].type, QMC_DATATYPE_CUSTOM);
    EXPECT_EQ(got[1].len, 0);
}

// ---- golden bytes ---------------------------------------------------------------------

TEST(QmcGolden, CustomDataMessage)
{
    const Bytes want = {0x02, 0x00, 0x0C, 'o', 'n', 'C', 'u', 's', 't', 'o', 'm', 'D', 'a', 't', 'a', // name
                        0x03,                                                                           // object
                        0x00, 0x04, 'd', 'a', 't', 'a',                                                 // property
                        0x0C, 0x00, 0x00, 0x00, 0x02, 'h', 'i',                                         // long string
                        0x00, 0x00, 0x09};
    EXPECT_EQ(RtmpStreamBase::CustomDataMessage(reinterpret_cast<const uint8_t*>("hi"), 2), want);
}

TEST(QmcGolden, KeepAliveCall)
{
    const Bytes want = {0x02, 0x00, 0x0D, 'Q', 'M', 'S', '.', 'K', 'e', 'e', 'p', 'A', 'l', 'i', 'v', 'e',
                        0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, // 1.0
                        0x05, 0x03, 0x00, 0x09, 't', 'i', 'm', 'e', 's', 't', 'a', 'm', 'p',
                        0x00, 0, 0, 0, 0, 0, 0, 0, 0, // 0.0
                        0x00, 0x00, 0x09};
    EXPECT_EQ(want.size(), 50u);
    EXPECT_EQ(RtmpPublishStream::KeepAliveCall(1), want);
}

TEST(QmcGolden, Replies)
{
    const Bytes result = {0x02, 0x00, 0x07, '_', 'r', 'e', 's', 'u', 'l', 't', 0x00, 0x40, 0x14, 0, 0, 0, 0, 0, 0,
                          0x05}; // "_result", 5.0, null
    const Bytes ts = cat({result, {0x03, 0x00, 0x09, 't', 'i', 'm', 'e', 's', 't', 'a', 'm', 'p', 0x00, 0x40, 0x93,
                                   0x48, 0, 0, 0, 0, 0, 0x00, 0x00, 0x09}}); // 1234.0
    const Bytes enable = cat({result, {0x03, 0x00, 0x06, 'e', 'n', 'a', 'b', 'l', 'e', 0x01, 0x00, 0x00, 0x00, 0x09}});
    const Bytes key = cat({result, {0x05}});
    EXPECT_EQ(ts.size(), 44u);
    EXPECT_EQ(enable.size(), 34u);
    EXPECT_EQ(key.size(), 21u);
    EXPECT_EQ(RtmpPublishStream::TimestampReply(5, 1234), ts);
    EXPECT_EQ(RtmpPublishStream::EnableReply(5, false), enable);
    EXPECT_EQ(RtmpPublishStream::KeyFrameReply(5), key);
}

// ---- addresses in logs -------------------------------------------------------------------

struct RedactCase {
    const char* in;
    const char* out;
};

class QmcRedact : public ::testing::TestWithParam<RedactCase> {};

TEST_P(QmcRedact, SecretsBecomeStars)
{
    EXPECT_EQ(RedactAddress(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmcRedact,
    ::testing::Values(RedactCase{"rtmp://10.0.0.5/live/cam01", "rtmp://10.0.0.5/live/cam01"},
                      RedactCase{"rtmp://user:pa55@10.0.0.5:1936/live/cam01", "rtmp://***@10.0.0.5:1936/live/cam01"},
                      RedactCase{"rtmp://h/live?token=s3cret&x=1/cam", "rtmp://h/live?token=***&x=1/cam"},
                      RedactCase{"rtmp://h/live/cam?vhost=v&token=abc", "rtmp://h/live/cam?vhost=v&token=***"},
                      RedactCase{"rtmp://h/live/cam?a=1;token=abc", "rtmp://h/live/cam?a=1;token=***"},
                      RedactCase{"rtmp://h/live/cam?auth=ab/cd&n=1", "rtmp://h/live/cam?auth=***&n=1"},
                      RedactCase{"rtmp://h/live/cam?user=v&Password=hunter2&PWD=x",
                                 "rtmp://h/live/cam?user=v&Password=***&PWD=***"},
                      RedactCase{"rtmp://h/live,apiKey=k1/cam", "rtmp://h/live,apiKey=***/cam"},
                      RedactCase{"rtmp://h/live/cam?client_secret=s&n=1", "rtmp://h/live/cam?client_secret=***&n=1"},
                      RedactCase{"rtmp://h/live/cam?keyframe=1&author=a&bypass=b",
                                 "rtmp://h/live/cam?keyframe=1&author=a&bypass=b"},
                      RedactCase{"rtmp://h/live/cam?sign=s1&signature=s2", "rtmp://h/live/cam?sign=***&signature=***"},
                      RedactCase{"rtmp://h:1935", "rtmp://h:1935"},
                      RedactCase{"h:1935", "h:1935"},
                      RedactCase{"rtmp://u:ab/cd@h/live/c", "rtmp://***@h/live/c"},
                      RedactCase{"rtmp://viewer:pa55word@h/live?token=t0/c", "rtmp://***@h/live?token=***"},
                      RedactCase{"rtmp://u:p@h/live?token=t&c=1", "rtmp://***@h/live?token=***&c=1"}));

} // namespace
