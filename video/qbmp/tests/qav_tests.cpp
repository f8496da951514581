// Qav frame container: golden bytes written by hand from the format, so a
// fault shared by packer and unpacker still shows.
#include "qbmp_sdk/qav_frame.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qbmp_sdk;

namespace {

// The frame borrows the payload's memory, so the vector passed in must outlive each use of the
// result. The default attribute 0xFFFFFFFF means that none is set.
QavFrameInfo frame(uint32_t type, const std::vector<uint8_t>& payload, uint64_t ts = 0, uint32_t attr = 0xFFFFFFFFu)
{
    QavFrameInfo f{};
    f.frame_type = type;
    f.data = payload.data();
    f.data_len = static_cast<uint32_t>(payload.size());
    f.attr = attr;
    f.timestamp = ts;
    return f;
}

// The total of 31 bytes is a 17-byte fixed part, 12 bytes of extension items and 2 payload bytes.
// Packing and unpacking are each checked against the golden bytes, not against each other.
TEST(QavGolden, AudioFrame)
{
    const std::vector<uint8_t> payload = {0x41, 0x42};
    // The two 32-bit halves differ, so swapped or lost halves would show.
    QavFrameInfo f = frame(QAV_FRAME_AUDIO, payload, 0x0000000100000002ull);
    QavEncodeInfo e{};
    e.flags = QAV_ENCODE_AUDIO_VALID;
    e.channels = 1;
    e.bits = 2;
    e.audio_codec = 1;
    e.sample_rate = 2;
    const std::vector<uint8_t> golden = {
        'q', 'a', 'v', 0xF9,                            // magic, type 249
        0x00, 0x00, 0x00, 0x02,                         // payload length
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, // timestamp
        0x0C,                                           // extension length
        0x09, 0x04, 0xFF, 0xFF, 0xFF, 0xFF,             // attribute: none
        0x11, 0x04, 0x01, 0x02, 0x01, 0x02,             // audio: 1 ch, 16 bit, A-law, 8000
        0x41, 0x42};
    std::vector<uint8_t> buf(64);
    ASSERT_EQ(QavPackFrame(&f, &e, buf.data(), static_cast<unsigned>(buf.size())), 31);
    // Cuts off the unused rest of the buffer, which would otherwise break the comparison.
    buf.resize(31);
    EXPECT_EQ(buf, golden);

    QavFrameInfo g{};
    QavEncodeInfo d{};
    // Unpacking returns the payload length, whereas packing returns the size of the whole frame.
    ASSERT_EQ(QavUnpackFrame(golden.data(), static_cast<unsigned>(golden.size()), &g, &d), 2);
    EXPECT_EQ(g.frame_type, 249u);
    EXPECT_EQ(g.timestamp, 0x0000000100000002ull);
    EXPECT_EQ(g.attr, 0xFFFFFFFFu);
    // The payload is not copied: the pointer leads into the input at 17 + 12 = 29, so it is valid
    // only as long as that buffer.
    EXPECT_EQ(g.data, golden.data() + 29);
    EXPECT_EQ(d.flags, unsigned(QAV_ENCODE_AUDIO_VALID));
    EXPECT_EQ(d.sample_rate, 2u);
}

TEST(QavGolden, KeyFrameAt25Fps)
{
    const std::vector<uint8_t> payload = {0, 0, 0, 1, 0x65};
    QavFrameInfo f = frame(QAV_FRAME_VIDEO_I, payload, 40, 7);
    QavEncodeInfo e{};
    // A key frame carries both a video and an audio item. The audio fields stay zero here and the
    // item is written all the same.
    e.flags = QAV_ENCODE_VIDEO_VALID | QAV_ENCODE_AUDIO_VALID;
    e.video_codec = 1;
    // The rate is stored in hundredths: 250000 / 10000 is 25, written as 2500 or 0x09C4. Unpacking
    // returns 25000 / 1000, the same ratio but not the same two numbers.
    e.fps_num = 250000;
    e.fps_den = 10000;
    e.width = 640;
    e.height = 360;
    const std::vector<uint8_t> golden = {
        'q', 'a', 'v', 0xFA, 0x00, 0x00, 0x00, 0x05,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28,
        0x15,                                            // 6 + 9 + 6
        0x09, 0x04, 0x00, 0x00, 0x00, 0x07,
        0x10, 0x07, 0x01, 0x09, 0xC4, 0x02, 0x80, 0x01, 0x68, // H.264, 25.00 fps, 640x360
        0x11, 0x04, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01, 0x65};
    std::vector<uint8_t> buf(64);
    ASSERT_EQ(QavPackFrame(&f, &e, buf.data(), static_cast<unsigned>(buf.size())), 43);
    buf.resize(43);
    EXPECT_EQ(buf, golden);
    QavFrameInfo g{};
    QavEncodeInfo d{};
    ASSERT_EQ(QavUnpackFrame(golden.data(), static_cast<unsigned>(golden.size()), &g, &d), 5);
    EXPECT_EQ(d.fps_num, 25000u);
    EXPECT_EQ(d.fps_den, 1000u);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 360);
    EXPECT_EQ(g.attr, 7u);
}

TEST(QavGolden, EncryptedPFrameCarriesItem18AfterAttribute)
{
    // 17 fixed bytes, 6 for the attribute item and 8 for the encryption item make 31.
    EXPECT_EQ(QavCalcFrameHeaderSize(QAV_FRAME_VIDEO_P, QAV_ENCRYPT_ON), 31);
    const std::vector<uint8_t> payload = {0xAA};
    QavFrameInfo f = frame(QAV_FRAME_VIDEO_P, payload);
    f.encrypt_value = 0xDEADBEEF;
    QavEncodeInfo e{};
    // The video flag is set, yet a P frame gets no video item; the 14 extension bytes are
    // attribute and encryption alone.
    e.flags = QAV_ENCODE_VIDEO_VALID;
    e.fps_num = 25;
    e.fps_den = 1;
    e.width = 2;
    e.height = 2;
    e.encrypt_type = QAV_ENCRYPT_ON;
    e.encrypt_method = 3;
    std::vector<uint8_t> buf(64);
    ASSERT_EQ(QavPackFrame(&f, &e, buf.data(), static_cast<unsigned>(buf.size())), 32);
    EXPECT_EQ(buf[16], 14);
    // Bytes 17 to 30 are the items: byte 16 before them is the extension length, and byte 31 is
    // the payload.
    const std::vector<uint8_t> items(buf.begin() + 17, buf.begin() + 31);
    const std::vector<uint8_t> golden = {0x09, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x06, 0x01, 0x03, 0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(items, golden);
}

TEST(QavSizes, Table)
{
    // Each size is 17 fixed bytes plus items: 6 for the attribute, 9 for video, 6 for audio and 8
    // for encryption. Type 250 therefore gives 17 + 6 + 9 + 6 = 38, or 46 when encrypted.
    const struct { int type, crypt, size; } rows[] = {
        {249, 0, 29}, {249, 1, 37}, {250, 0, 38}, {250, 1, 46}, {251, 0, 23}, {252, 1, 31}, {253, 0, 23},
        {200, 0, -1}, {254, 0, -1}};
    for (const auto& r : rows) {
        EXPECT_EQ(QavCalcFrameHeaderSize(QAV_FRAME_TYPE_E(r.type), QAV_ENCRYPT_TYPE_E(r.crypt)), r.size) << r.type;
        // The error must survive the addition of the payload: an unknown type gives -1, not -1 +
        // 10 = 9.
        EXPECT_EQ(QavCalcFrameSize(QAV_FRAME_TYPE_E(r.type), QAV_ENCRYPT_TYPE_E(r.crypt), 10), r.size < 0 ? -1 : r.size + 10);
    }
}

TEST(QavPack, RefusesIncompleteDescriptions)
{
    const std::vector<uint8_t> payload = {1};
    std::vector<uint8_t> buf(64);
    QavEncodeInfo e{};
    QavFrameInfo audio = frame(QAV_FRAME_AUDIO, payload);
    EXPECT_EQ(QavPackFrame(&audio, &e, buf.data(), 64), -1) << "audio without the audio flag";
    QavFrameInfo key = frame(QAV_FRAME_VIDEO_I, payload);
    e.flags = QAV_ENCODE_VIDEO_VALID;
    // Fills in the video values, so that the missing audio flag is the one reason left for
    // refusing the key frame.
    e.fps_num = e.fps_den = e.width = e.height = 1;
    EXPECT_EQ(QavPackFrame(&key, &e, buf.data(), 64), -1) << "key frame needs both flags";
    QavFrameInfo bad = frame(200, payload);
    // With both flags set, the unknown frame type 200 is what causes the refusal.
    e.flags |= QAV_ENCODE_AUDIO_VALID;
    EXPECT_EQ(QavPackFrame(&bad, &e, buf.data(), 64), -1);
    // A key frame with one payload byte needs 38 + 1 = 39 bytes, so 38 would hold the header but
    // not the payload.
    EXPECT_EQ(QavPackFrame(&key, &e, buf.data(), 38), -1) << "buffer one payload byte short";
    EXPECT_EQ(QavPackFrame(&key, &e, buf.data(), 39), 39);
    QavFrameInfo empty = frame(QAV_FRAME_AUDIO, {});
    EXPECT_EQ(QavPackFrameHeader(&empty, &e, buf.data(), 64), -1);
}

// An unknown item is stepped over by its own length byte, so the video item behind it is still
// read. The extension length 0x0E is 5 + 9 bytes.
TEST(QavUnpack, SkipsUnknownItemAndKeepsValues)
{
    std::vector<uint8_t> b = {'q', 'a', 'v', 0xFB, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x0E,
                              0x0C, 0x03, 1, 2, 3,                       // unknown item 12, 3 bytes
                              0x10, 0x07, 2, 0x09, 0xC4, 0, 16, 0, 9,   // video
                              0x5A};
    QavFrameInfo f{};
    QavEncodeInfo e{};
    // The unpacker reports the unknown item on standard output; the exact text is part of what is
    // checked.
    testing::internal::CaptureStdout();
    ASSERT_EQ(QavUnpackFrame(b.data(), static_cast<unsigned>(b.size()), &f, &e), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown type\n");
    EXPECT_EQ(e.video_codec, 2u);
    EXPECT_EQ(e.width, 16);
    EXPECT_EQ(f.data[0], 0x5A);
}

TEST(QavUnpack, RejectsMalformedInput)
{
    // A valid frame with just the attribute item. The cases below start from a fresh copy and
    // damage one thing, so each failure has a single cause.
    const std::vector<uint8_t> ok = {'q', 'a', 'v', 0xF9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 6,
                                     0x09, 0x04, 0, 0, 0, 0, 0x77};
    QavFrameInfo f{};
    QavEncodeInfo e{};
    ASSERT_EQ(QavUnpackFrame(ok.data(), static_cast<unsigned>(ok.size()), &f, &e), 1);

    auto bad = ok;
    bad[0] = 'x';
    EXPECT_EQ(QavUnpackFrame(bad.data(), static_cast<unsigned>(bad.size()), &f, &e), -1) << "magic";
    bad = ok;
    bad[7] = 2; // payload runs past the end
    EXPECT_EQ(QavUnpackFrame(bad.data(), static_cast<unsigned>(bad.size()), &f, &e), -1);
    bad = ok;
    bad[4] = 0xFF; // 4 GiB payload must not wrap the bound check
    EXPECT_EQ(QavUnpackFrame(bad.data(), static_cast<unsigned>(bad.size()), &f, &e), -1);
    bad = ok;
    bad[16] = 3; // attribute item cut by the extension's end
    // Removing three attribute bytes keeps the outer sizes consistent: 17 + 3 + 1 = 21 bytes. What
    // is left wrong is the item, which claims four bytes where one remains.
    bad.erase(bad.begin() + 20, bad.begin() + 23);
    EXPECT_EQ(QavUnpackFrame(bad.data(), static_cast<unsigned>(bad.size()), &f, &e), -1);
    EXPECT_EQ(QavUnpackFrame(ok.data(), 16, &f, &e), -1) << "shorter than the fixed header";
    // The fixed part is complete at 17 bytes, but a frame without payload is refused, as it is
    // when packing.
    const std::vector<uint8_t> empty_payload = {'q', 'a', 'v', 0xF9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(QavUnpackFrame(empty_payload.data(), 17, &f, &e), -1);
}

TEST(QavRoundTrip, AttributeAndLargeTimestampSurvive)
{
    const std::vector<uint8_t> payload(300, 0x11);
    // This timestamp needs more than 32 bits, and this frame type carries the attribute item
    // alone: 17 + 6 + 300 = 323 bytes.
    QavFrameInfo f = frame(QAV_FRAME_EXTRA, payload, 0x123456789ABCull, 0xFFFFFFFFu);
    QavEncodeInfo e{};
    e.flags = QAV_ENCODE_VIDEO_VALID;
    e.fps_num = 30;
    e.fps_den = 1;
    e.width = 1920;
    e.height = 1080;
    std::vector<uint8_t> buf(400);
    const int n = QavPackFrame(&f, &e, buf.data(), static_cast<unsigned>(buf.size()));
    ASSERT_EQ(n, 323);
    QavFrameInfo g{};
    QavEncodeInfo d{};
    // Passes n rather than the buffer size, so the unused bytes behind the frame are not part of
    // the input.
    ASSERT_EQ(QavUnpackFrame(buf.data(), static_cast<unsigned>(n), &g, &d), 300);
    EXPECT_EQ(g.timestamp, 0x123456789ABCull);
    EXPECT_EQ(g.attr, 0xFFFFFFFFu);
    EXPECT_EQ(g.frame_type, 253u);
    EXPECT_STREQ(QavGetVersion(), "libQbmp 0.8(Feb  4 2021  18:06:35)");
}

} // namespace
