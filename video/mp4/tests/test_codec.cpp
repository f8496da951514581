// Codec configuration records, esds, ADTS: golden bytes written by hand from
// ISO/IEC 14496-1/-3/-15.
#include "bytestream.h"
#include "codec.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace qmp4;
using t::Bytes;

namespace {

// Runs a writer against a memory stream and returns its bytes. The flush has to come before take,
// since up to 64 bytes may still sit in the stream's buffer.
Bytes capture(const std::function<void(ByteStream&)>& f)
{
    auto target = std::make_unique<MemTarget>();
    MemTarget* m = target.get();
    ByteStream s(std::move(target), true, 64);
    f(s);
    s.flush();
    return m->take();
}

// Two digits make one byte, and a single digit left over at the end is ignored.
Bytes hex(const std::string& h)
{
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back((uint8_t)std::stoi(h.substr(i, 2), nullptr, 16));
    return b;
}

// A sample rate and the table index expected for it.
struct RateCase {
    uint32_t rate;
    int index;
};
class SampleRateIndex : public ::testing::TestWithParam<RateCase> {};
TEST_P(SampleRateIndex, nearestStandardRate)
{
    EXPECT_EQ(sampleRateIndex(GetParam().rate), GetParam().index);
}
// Rates outside the table take a neighbour: 50000 goes to 48000 at index 3. Both 7350 and 0 end at
// index 11, the entry for 8000.
INSTANTIATE_TEST_SUITE_P(Rates, SampleRateIndex,
                         ::testing::Values(RateCase{44100, 4}, RateCase{48000, 3}, RateCase{8000, 11},
                                           RateCase{7350, 11}, RateCase{50000, 3}, RateCase{96000, 0},
                                           RateCase{16000, 8}, RateCase{0, 11}));

TEST(AudioSpecificConfig, aacLc44100Stereo)
{
    uint8_t asc[2];
    // Object type 2 in five bits, rate index 4 in four and channel count 2 in four, then three
    // zero bits: 00010 0100 0010 000 is 12 10.
    makeAudioSpecificConfig(asc, 2, 44100, 2);
    EXPECT_EQ(asc[0], 0x12);
    EXPECT_EQ(asc[1], 0x10);
}

TEST(Adts, headerForAacLc8000MonoOf100Bytes)
{
    uint8_t h[7];
    // The payload size is passed without the header, while the header stores 100 + 7 = 107: 107 >>
    // 3 is 0D, and the low three bits on top of five set bits make 7F.
    writeAdts(h, 2, 11, 1, 100);
    EXPECT_EQ(Bytes(h, h + 7), hex("FFF96C400D7FFC"));
    AdtsHeader a;
    // The result is the length of the whole frame, header included.
    EXPECT_EQ(parseAdts(h, 7, a), 107);
    EXPECT_EQ(a.objectType, 2);
    EXPECT_EQ(a.sampleRate, 8000u);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.headerLength, 7);
}

TEST(Adts, rejectsWhatIsNotAHeader)
{
    AdtsHeader a;
    // The second byte must begin with the four bits F to complete the sync word.
    Bytes noSync = hex("FF096C400D7FFC");
    EXPECT_EQ(parseAdts(noSync.data(), 7, a), -1);
    Bytes badRate = hex("FFF974400D7FFC");  // sampling-frequency index 13
    EXPECT_EQ(parseAdts(badRate.data(), 7, a), -3);
    // A frame cannot be shorter than its own header, so zero gets an error code of its own.
    Bytes shortLen = hex("FFF96C40001FFC");  // frame length 0
    EXPECT_EQ(parseAdts(shortLen.data(), 7, a), -4);
    EXPECT_EQ(parseAdts(noSync.data(), 6, a), -1);
}

TEST(Adts, aCrcBehindTheHeaderIsCounted)
{
    // F8 instead of F9 clears the lowest bit, so a two-byte CRC follows and the header counts 7 +
    // 2 = 9 bytes.
    Bytes crc = hex("FFF86C400D7FFC");  // protection absent 0
    AdtsHeader a;
    EXPECT_GT(parseAdts(crc.data(), 7, a), 0);
    EXPECT_FALSE(a.protectionAbsent);
    EXPECT_EQ(a.headerLength, 9);
}

TEST(Avcc, oneSpsOnePps)
{
    ConfigRecord rec;
    Bytes sps = hex("6764001FAA"), pps = hex("68EE");
    rec.addSps(sps.data(), sps.size());
    rec.addSps(sps.data(), sps.size());  // stored once
    rec.pps.add(pps.data(), pps.size());
    EXPECT_EQ(rec.sps->sets.size(), 1u);
    // Profile, compatibility and level (64 00 1F) are copied from the SPS. FF stands for four-byte
    // lengths and E1 for one SPS; each set comes behind a two-byte length, here 5 and 2.
    EXPECT_EQ(capture([&](ByteStream& s) { writeAvcC(s, rec); }), hex("0164001FFFE100056764001FAA01000268EE"));
}

TEST(Avcc, withoutSpsUsesBaselineDefaults)
{
    ConfigRecord rec;
    // E0 and the final 00 are the counts of SPS and PPS, both zero, so the record ends after seven
    // bytes.
    EXPECT_EQ(capture([&](ByteStream& s) { writeAvcC(s, rec); }), hex("0142C00DFFE000"));
}

TEST(ParamList, holdsAtMost160Sets)
{
    ParamList l;
    for (int i = 0; i < 200; ++i) {
        // The second byte differs in each unit, so repeated sets cannot be the reason why fewer
        // than 200 are kept.
        uint8_t nal[3] = {0x68, (uint8_t)i, 0x80};
        l.add(nal, 3);
    }
    EXPECT_EQ(l.sets.size(), 160u);
}

TEST(Hvcc, x265ParameterSetsGiveThreeArraysInOrder)
{
    ConfigRecord rec;
    rec.hevc = true;
    Bytes vps = hex("40010c01ffff01600000030090000003000003003c928090");
    Bytes sps = hex("42010101600000030090000003000003003ca00a080f16592a4932bc05a02000000300200000030321");
    Bytes pps = hex("4401c172b46240");
    rec.addVps(vps.data(), vps.size());
    rec.addSps(sps.data(), sps.size());
    rec.pps.add(pps.data(), pps.size());
    int result = 0;
    Bytes b = capture([&](ByteStream& s) { result = writeHvcC(s, rec); });
    ASSERT_EQ(result, 0);
    // 23 fixed bytes come before the arrays; the last of them, b[22], is the number of arrays.
    ASSERT_GE(b.size(), 23u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0x01);  // profile space 0, main tier, Main profile
    EXPECT_EQ(b[12], 0x3C);  // level 60 (2.0)
    EXPECT_EQ(b[16], 0xFD);  // chroma 4:2:0
    EXPECT_EQ(b[21] & 3, 3);  // four-byte lengths
    EXPECT_EQ(b[22], 3);
    // Each array has a type byte, a two-byte count and, for its single unit, a two-byte length, so
    // a step is 5 bytes plus the unit.
    size_t i = 23;
    const int types[3] = {32, 33, 34};
    const Bytes* nals[3] = {&vps, &sps, &pps};
    for (int a = 0; a < 3; ++a) {
        // Comparing the whole byte with the bare type also proves that the completeness bit on top
        // is clear.
        EXPECT_EQ(b[i], types[a]) << "completeness 0, type";
        EXPECT_EQ(b[i + 1] << 8 | b[i + 2], 1);
        size_t len = (size_t)(b[i + 3] << 8 | b[i + 4]);
        EXPECT_EQ(Bytes(b.begin() + (long)i + 5, b.begin() + (long)(i + 5 + len)), *nals[a]);
        i += 5 + len;
    }
    // The walk must end exactly at the last byte, so nothing follows the PPS array.
    EXPECT_EQ(i, b.size());
}

TEST(Hvcc, withoutVpsNothingIsWritten)
{
    ConfigRecord rec;
    rec.hevc = true;
    Bytes pps = hex("4401c172b46240");
    rec.pps.add(pps.data(), pps.size());
    int result = 0;
    Bytes b = capture([&](ByteStream& s) { result = writeHvcC(s, rec); });
    EXPECT_EQ(result, -1);
    // The failure is found before the first byte goes out, so the caller is not left with half a
    // record.
    EXPECT_TRUE(b.empty());
}

TEST(Esds, aacLc44100StereoGoldenAndReadBack)
{
    Bytes b = capture([](ByteStream& s) { writeEsds(s, 2, 2, 2, 44100); });
    // The lengths nest: the 05 part holds 2 bytes, the 04 part 13 + 7 = 20 (0x14) and the 03 part
    // 3 + 25 + 6 = 34 (0x22). Each length takes four bytes, the first three being 80.
    EXPECT_EQ(b, hex("00000000"
                     "0380808022000200"
                     "048080801440150000000000000000000000"
                     "05808080021210"
                     "068080800102"));
    EsdsInfo e = parseEsds(b.data(), b.size());
    ASSERT_TRUE(e.valid);
    EXPECT_EQ(e.objectType, 2);
    EXPECT_EQ(e.sfIndex, 4);
    EXPECT_EQ(e.sampleRate, 44100u);
    EXPECT_EQ(e.channels, 2);
}

TEST(Esds, truncatedDescriptorsGiveNoConfig)
{
    Bytes b = capture([](ByteStream& s) { writeEsds(s, 2, 2, 2, 44100); });
    // The 05 descriptor starts at byte 30 (4 + 5 + 3 + 5 + 13), so every shorter prefix ends
    // before the decoder configuration.
    for (size_t n = 0; n < 30; ++n)
        EXPECT_FALSE(parseEsds(b.data(), n).valid) << n;
}

}  // namespace
