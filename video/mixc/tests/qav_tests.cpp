// The older Qav frame functions: size table, packing against bytes written
// by hand, and unpacking of good, newer and malformed frames.
#include "qmixc/qmixc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One frame type and its header size; -1 marks a type that these functions refuse.
struct SizeCase {
    const char* name;
    int type;
    int header;
};

class QavSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(QavSize, HeaderAndFrameSize)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(QavCalcFrameHeaderSize(c.type), c.header);
    // A refused type must give -1 here as well, not the 99 that adding the payload size to -1
    // would give.
    EXPECT_EQ(QavCalcFrameSize(c.type, 100), c.header < 0 ? -1 : c.header + 100);
}

// Each header has 17 fixed bytes: magic 3, type 1, payload length 4, timestamp 8, extension length
// 1. Audio adds a 6-byte item for 23, and a key frame adds a 9-byte video item as well for 32. P
// and B frames add nothing.
INSTANTIATE_TEST_SUITE_P(Types, QavSize,
                         ::testing::Values(SizeCase{"audio", 249, 23}, SizeCase{"key", 250, 32},
                                           SizeCase{"p", 251, 17}, SizeCase{"b", 252, 17},
                                           SizeCase{"newer_extra_kind", 253, -1}, SizeCase{"below", 248, -1},
                                           SizeCase{"zero", 0, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Qav, VersionIsTheOlderOne)
{
    // The whole text is compared, build time included, so it has to be a fixed literal and cannot
    // come from __DATE__ or __TIME__.
    EXPECT_STREQ(QavGetVersion(), "libQbmp 0.8(Aug  2 2019  10:58:51)");
}

// A description with both the video and the audio part valid, which a key frame needs. Tests
// change single fields of a copy to see what is refused.
QavEncodeInfo keyDescription()
{
    QavEncodeInfo e{};
    e.flags = QAV_ENCODE_VIDEO_VALID | QAV_ENCODE_AUDIO_VALID;
    e.video_codec = 1;
    e.fps_num = 25;
    e.fps_den = 1;
    e.width = 1920;
    e.height = 1080;
    e.channels = 1;
    e.bits = 2;
    e.audio_codec = 1;
    e.sample_rate = 2;
    return e;
}

TEST(Qav, KeyFramePacksToTheBytesWrittenByHand)
{
    const uint8_t payload[] = {'A', 'B', 'C', 'D'};
    QavFrameInfo f{};
    f.frame_type = 250;
    f.data = payload;
    f.data_len = 4;
    f.timestamp = 0x0102030405060708ull;
    const QavEncodeInfo e = keyDescription();
    // The rate is stored in hundredths: 25 / 1 becomes 2500, or 0x09C4. The extension length 0x0F
    // is 15, a 2 + 7 byte video item and a 2 + 4 byte audio item, so the frame takes 17 + 15 + 4 =
    // 36 bytes.
    const std::vector<uint8_t> golden = {
        'q', 'a', 'v', 0xFA, 0x00, 0x00, 0x00, 0x04,             // magic, type, payload length
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,          // timestamp
        0x0F,                                                    // extension length
        0x10, 0x07, 0x01, 0x09, 0xC4, 0x07, 0x80, 0x04, 0x38,    // video: H.264, 25.00 fps, 1920x1080
        0x11, 0x04, 0x01, 0x02, 0x01, 0x02,                      // audio: 1 ch, bits 2, codec 1, rate 2
        'A', 'B', 'C', 'D'};
    // The 0xEE filling makes a byte that the packer skips show up as a mismatch, where a zeroed
    // buffer could hide it.
    std::vector<uint8_t> buf(64, 0xEE);
    ASSERT_EQ(QavPackFrame(&f, &e, buf.data(), static_cast<unsigned>(buf.size())), 36);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 36), golden);

    QavFrameInfo g{};
    QavEncodeInfo d{};
    // Unpacking returns the payload length, 4, while packing returned the size of the whole frame,
    // 36.
    ASSERT_EQ(QavUnpackFrame(golden.data(), static_cast<unsigned>(golden.size()), &g, &d), 4);
    EXPECT_EQ(g.frame_type, 250u);
    EXPECT_EQ(g.timestamp, 0x0102030405060708ull);
    EXPECT_EQ(std::memcmp(g.data, "ABCD", 4), 0);
    EXPECT_EQ(d.flags, 3u);
    // The rate comes back as 25000 / 1000 whatever terms were packed, so callers should compare
    // the quotient and not the two fields.
    EXPECT_EQ(d.fps_num, 25000u);
    EXPECT_EQ(d.fps_den, 1000u);
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.sample_rate, 2u);
}

TEST(Qav, AudioAndPFramesCarryOnlyTheirItems)
{
    const uint8_t payload[] = {9};
    QavFrameInfo f{};
    f.data = payload;
    f.data_len = 1;
    QavEncodeInfo e = keyDescription();
    uint8_t buf[64];
    f.frame_type = 249;
    // The same description with both parts valid serves both types; the frame type decides which
    // items are written. Audio gets its 6-byte item, type 0x11, and the P frame gets an extension
    // length of 0.
    ASSERT_EQ(QavPackFrameHeader(&f, &e, buf, sizeof buf), 23);
    EXPECT_EQ(buf[16], 6);
    EXPECT_EQ(buf[17], 0x11);
    f.frame_type = 251;
    ASSERT_EQ(QavPackFrameHeader(&f, &e, buf, sizeof buf), 17);
    EXPECT_EQ(buf[16], 0);
}

TEST(Qav, PackerRefusals)
{
    const uint8_t payload[] = {1, 2, 3};
    QavFrameInfo f{};
    f.frame_type = 250;
    f.data = payload;
    f.data_len = 3;
    QavEncodeInfo e = keyDescription();
    uint8_t buf[64];
    f.frame_type = 253; // newer kind: not in this form
    EXPECT_EQ(QavPackFrame(&f, &e, buf, sizeof buf), -1);
    f.frame_type = 250;
    // This frame needs 17 + 15 + 3 = 35 bytes. The header alone needs 32, so 31 is refused below.
    EXPECT_EQ(QavPackFrame(&f, &e, buf, 34), -1); // one byte short
    EXPECT_EQ(QavPackFrameHeader(&f, &e, buf, 31), -1);
    QavEncodeInfo no_audio = e;
    no_audio.flags = QAV_ENCODE_VIDEO_VALID;
    // A key frame carries both items, so a description without audio is refused although its video
    // part is complete.
    EXPECT_EQ(QavPackFrame(&f, &no_audio, buf, sizeof buf), -1);
    f.frame_type = 249;
    EXPECT_EQ(QavPackFrame(&f, &no_audio, buf, sizeof buf), -1);
    f.frame_type = 251;
    QavEncodeInfo no_rate = e;
    no_rate.fps_num = 0;
    // A zero rate is refused even for a P frame, which writes no video item.
    EXPECT_EQ(QavPackFrame(&f, &no_rate, buf, sizeof buf), -1);
    // An empty payload is refused even when only the header is asked for.
    f.data_len = 0;
    EXPECT_EQ(QavPackFrameHeader(&f, &e, buf, sizeof buf), -1);
    EXPECT_EQ(QavPackFrame(nullptr, &e, buf, sizeof buf), -1);
}

// Items are copied in unchecked, so a case can hold lengths that do not fit. Both sizes go into a
// single byte, which limits items and payload to 255 bytes each.
std::vector<uint8_t> frame(uint8_t type, std::vector<uint8_t> items, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> b = {'q', 'a', 'v', type, 0, 0, 0, static_cast<uint8_t>(payload.size()),
                              0, 0, 0, 0, 0, 0, 0, 1, static_cast<uint8_t>(items.size())};
    b.insert(b.end(), items.begin(), items.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

struct UnpackCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    int unknown_lines;
};

class QavUnpack : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(QavUnpack, ResultAndUnknownItems)
{
    const UnpackCase& c = GetParam();
    QavFrameInfo f{};
    QavEncodeInfo e{};
    ::testing::internal::CaptureStdout();
    const int r = QavUnpackFrame(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &f, &e);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.result);
    std::string expected;
    // Standard output is compared as a whole: one line for each unknown item and nothing else,
    // also when a frame is refused.
    for (int i = 0; i < c.unknown_lines; ++i)
        expected += "Unknown type\n";
    EXPECT_EQ(out, expected);
}

// Items are a type byte, a length byte and that many data bytes. An unknown item with a fitting
// length is skipped and reported, and the payload length is still returned. An item that claims
// more than the extension holds fails the frame: {9, 4, 0, 0} claims four bytes and has two. It
// prints nothing, so the length has to be checked before the item is reported. In
// video_without_rate the two rate bytes after the codec are zero.
INSTANTIATE_TEST_SUITE_P(
    Frames, QavUnpack,
    ::testing::Values(
        UnpackCase{"newer_attribute_item_skipped", frame(251, {9, 4, 0xFF, 0xFF, 0xFF, 0xFF}, {'x', 'y'}), 2, 1},
        UnpackCase{"newer_attribute_and_crypt_items",
                   frame(251, {9, 4, 0, 0, 0, 1, 18, 6, 1, 5, 0, 0, 0, 7}, {'x'}), 1, 2},
        UnpackCase{"unknown_item_of_three_bytes", frame(252, {12, 3, 1, 2, 3}, {'x'}), 1, 1},
        UnpackCase{"item_past_extension", frame(251, {9, 4, 0, 0}, {'x'}), -1, 0},
        UnpackCase{"video_item_past_extension", frame(250, {16, 7, 1, 9, 0xC4, 7}, {'x'}), -1, 0},
        UnpackCase{"lone_item_type_byte", frame(251, {12}, {'x'}), -1, 0},
        UnpackCase{"video_without_rate", frame(250, {16, 7, 1, 0, 0, 0, 1, 0, 1}, {'x'}), -1, 0},
        UnpackCase{"empty_payload", frame(251, {}, {}), -1, 0},
        UnpackCase{"payload_past_buffer", [] { auto b = frame(251, {}, {'x', 'y'}); b.pop_back(); return b; }(), -1, 0},
        UnpackCase{"bad_magic", [] { auto b = frame(251, {}, {'x'}); b[0] = 'Q'; return b; }(), -1, 0},
        UnpackCase{"shorter_than_header", std::vector<uint8_t>{'q', 'a', 'v', 251, 0, 0}, -1, 0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Qav, FrameRateSurvivesAsHundredths)
{
    const uint8_t payload[] = {1};
    QavFrameInfo f{};
    f.frame_type = 250;
    f.data = payload;
    f.data_len = 1;
    QavEncodeInfo e = keyDescription();
    // 250000 / 10000 is again 25 frames per second, so the stored value must be the same 2500 as
    // for 25 / 1.
    e.fps_num = 250000;
    e.fps_den = 10000;
    uint8_t buf[64];
    const int n = QavPackFrame(&f, &e, buf, sizeof buf);
    ASSERT_EQ(n, 33);
    // The rate sits behind the 17 fixed bytes, the item's type and length, and the codec byte, at
    // indexes 20 and 21.
    EXPECT_EQ(buf[20], 0x09);
    EXPECT_EQ(buf[21], 0xC4);
    QavFrameInfo g{};
    QavEncodeInfo d{};
    ASSERT_EQ(QavUnpackFrame(buf, static_cast<unsigned>(n), &g, &d), 1);
    EXPECT_EQ(d.fps_num, 25000u);
    EXPECT_EQ(d.fps_den, 1000u);
}

} // namespace
