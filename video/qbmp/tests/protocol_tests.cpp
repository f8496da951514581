// Wire messages, addresses, framing and the stream information codes.
// Golden bytes are written by hand from the wire format.
#include "qbmp_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qbmp_sdk;

namespace {

std::vector<uint8_t> bytes(const QbmpSendMsg& m)
{
    std::vector<uint8_t> v(m.header, m.header + m.header_len);
    v.insert(v.end(), m.payload, m.payload + m.payload_len);
    return v;
}

// Appends the JSON without a terminating zero. The last four header bytes are the JSON length,
// big-endian, so text and header must be edited together: {"timeout":20000} has 17 characters,
// hence 0x11.
std::vector<uint8_t> golden(std::initializer_list<uint8_t> header, const std::string& json)
{
    std::vector<uint8_t> v(header);
    v.insert(v.end(), json.begin(), json.end());
    return v;
}

// One row of the golden table. The encoder is a function rather than a message object, so that
// rows with different message classes fit the same table.
struct GoldenCase {
    // Becomes the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(QbmpSendMsg*)> encode;
    std::vector<uint8_t> expect;
};

class MessageGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(MessageGolden, EncodesToHandWrittenBytes)
{
    QbmpSendMsg m;
    // With enc the message object is already destroyed when this call returns, so the encoded
    // payload read below must not point into that object.
    GetParam().encode(&m);
    EXPECT_EQ(bytes(m), GetParam().expect);
    // Frame type 0 marks a message that is not a media frame; the key frame test further down
    // expects 250 in the same field.
    EXPECT_EQ(m.m_frame_type, 0);
}

// Turns a function that fills in a T into a complete encoder for the table. T has to be named at
// the call, because it cannot be deduced from a generic lambda.
template <class T>
std::function<void(QbmpSendMsg*)> enc(std::function<void(T&)> fill)
{
    return [fill](QbmpSendMsg* out) {
        T m;
        fill(m);
        // ASSERT_EQ leaves just this lambda, not the test, so after a failed encode the byte
        // comparison still runs and reports too.
        ASSERT_EQ(m.encode(out), 0);
    };
}

// Each expected message starts with a two-byte type and a four-byte payload length, both
// big-endian: 0x02, 0x09 is type 521. Note that start_time travels as quoted text, unlike
// start_pos; its value 4294967301 is 2^32 + 5, so a cut to 32 bits would show up as 5.
INSTANTIATE_TEST_SUITE_P(
    Wire, MessageGolden,
    testing::Values(
        GoldenCase{"handshake",
                   enc<QbmpMessagePayloadHandshakeReq>([](auto& m) {
                       // The two fields not set here, public_key and encrypt_method, are still
                       // written as empty strings and count towards the length of 0x5F, 95
                       // characters.
                       m.mode = "live";
                       m.stream_name = "cam1";
                       m.token = "abc";
                       m.role = 1;
                   }),
                   golden({0x00, 0x01, 0x00, 0x00, 0x00, 0x5F},
                          R"({"mode":"live","stream_name":"cam1","token":"abc","role":1,"public_key":"","encrypt_method":""})")},
        GoldenCase{"ping", enc<QbmpMessageHeartBeatPing>([](auto&) {}),
                   golden({0x04, 0x01, 0x00, 0x00, 0x00, 0x11}, R"({"timeout":20000})")},
        GoldenCase{"pong", enc<QbmpMessageHeartBeatPong>([](auto&) {}),
                   golden({0x04, 0x02, 0x00, 0x00, 0x00, 0x11}, R"({"timeout":20000})")},
        GoldenCase{"speed", enc<QbmpMessagePayloadPlaybackSpeedReq>([](auto& m) { m.speed = "1/2"; }),
                   golden({0x02, 0x01, 0x00, 0x00, 0x00, 0x0F}, R"({"speed":"1/2"})")},
        GoldenCase{"start_pos", enc<QbmpMessagePayloadPlaybackSkipReq>([](auto& m) { m.value = 7; }),
                   golden({0x02, 0x03, 0x00, 0x00, 0x00, 0x0F}, R"({"start_pos":7})")},
        GoldenCase{"start_time_above_2_32",
                   enc<QbmpMessagePayloadPlaybackStartTimeReq>([](auto& m) { m.start_time = 4294967301ull; }),
                   golden({0x02, 0x05, 0x00, 0x00, 0x00, 0x1B}, R"({"start_time":"4294967301"})")},
        GoldenCase{"iframe", [](QbmpSendMsg* o) { ASSERT_EQ(QbmpMessage(QBMP_MSG_IFRAME_REQ).encode(o), 0); },
                   {0x02, 0x09, 0x00, 0x00, 0x00, 0x00}},
        GoldenCase{"stream_type", enc<QbmpMessagePayloadLiveStreamTypeChange>([](auto& m) { m.value = 1; }),
                   golden({0x02, 0x11, 0x00, 0x00, 0x00, 0x11}, R"({"stream_type":1})")},
        GoldenCase{"talk_start_empty", enc<QbmpMessageTalkStart>([](auto&) {}),
                   golden({0x02, 0x0C, 0x00, 0x00, 0x00, 0x0B}, R"({"info":""})")},
        GoldenCase{"conn_limit", enc<QbmpMessageEventNotify>([](auto& m) { m.value = 785; }),
                   golden({0x03, 0x01, 0x00, 0x00, 0x00, 0x0D}, R"({"event":785})")},
        GoldenCase{"speed_answer",
                   [](QbmpSendMsg* o) { ASSERT_EQ(QbmpMessagePayloadRes(QBMP_MSG_PLAYBACK_SPEED_RES).encode(o), 0); },
                   golden({0x02, 0x02, 0x00, 0x00, 0x00, 0x1C}, R"({"result":0,"public_key":""})")},
        GoldenCase{"custom_data",
                   [](QbmpSendMsg* o) {
                       // Static, because the bytes are compared after this lambda has returned and
                       // the encoded message may still point at them.
                       static const uint8_t d[] = {1, 2, 3};
                       QbmpUserData u(QBMP_MSG_CUSTOM_DATA);
                       u.data = d;
                       // User data goes out raw, without JSON around it, so the payload length is
                       // exactly this count.
                       u.length = 3;
                       ASSERT_EQ(u.encode(o), 0);
                   },
                   {0x01, 0x04, 0x00, 0x00, 0x00, 0x03, 1, 2, 3}}),
    [](const testing::TestParamInfo<GoldenCase>& i) { return std::string(i.param.name); });

// Follows a key frame from plain values to wire bytes and back. The payload length is 40: a
// 38-byte Qav header plus 2 frame bytes. The Qav header lands in m.header behind the 6-byte
// message header, while m.payload keeps pointing at the caller's frame.
TEST(FrameMessage, GoldenKeyFrameWithStreamInformation)
{
    const uint8_t payload[] = {0xAB, 0xCD};
    QbmpFrameData f;
    f.kind = QBMP_DATA_VIDEO_KEY;
    f.data = payload;
    f.length = 2;
    f.timestamp = 1000;
    // Plain values and wire codes differ for some fields: video codec 2 is also written as 2, but
    // audio codec 3 becomes 4, 44100 Hz becomes 9 and 16 bits becomes 2.
    f.meta.video_codec = 2;
    f.meta.audio_codec = 3;
    f.meta.width = 1280;
    f.meta.height = 720;
    // Written in hundredths of a frame per second: 15.0 becomes 1500, which is 0x05DC.
    f.meta.fps = 15.0;
    f.meta.channels = 2;
    f.meta.sample_rate = 44100;
    f.meta.bits = 16;
    QbmpSendMsg m;
    ASSERT_EQ(f.encode(&m), 0);
    const std::vector<uint8_t> expect = {
        0x01, 0x02, 0x00, 0x00, 0x00, 0x28,                          // 258, 38 + 2
        'q', 'a', 'v', 0xFA, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 0x15,
        0x09, 0x04, 0xFF, 0xFF, 0xFF, 0xFF,
        0x10, 0x07, 0x02, 0x05, 0xDC, 0x05, 0x00, 0x02, 0xD0,        // H.265, 15.00, 1280x720
        0x11, 0x04, 0x02, 0x02, 0x04, 0x09,                          // 2 ch, 16 bit, AAC, 44100
        0xAB, 0xCD};
    EXPECT_EQ(bytes(m), expect);
    EXPECT_EQ(m.m_frame_type, 250);
    EXPECT_EQ(m.payload, payload) << "frame bytes are copied only when queued";

    QbmpFrameData back;
    // The decoder takes the message payload alone, so the 6-byte message header is skipped.
    ASSERT_EQ(back.decode(expect.data() + 6, static_cast<uint32_t>(expect.size() - 6)), 0);
    // The decoded frame holds wire codes; they must be turned back into plain values before they
    // can be compared with f.meta.
    const QbmpStreamMeta meta = metaFromEncodeInfo(back.enc);
    EXPECT_EQ(meta.video_codec, 2);
    EXPECT_EQ(meta.audio_codec, 3);
    EXPECT_EQ(meta.sample_rate, 44100);
    EXPECT_EQ(meta.bits, 16);
    EXPECT_DOUBLE_EQ(meta.fps, 15.0);
    EXPECT_FALSE(metaDiffers(meta, f.meta));
}

// The stream information is left unset throughout and just the kind changes between the calls, so
// a different result can come from the kind alone.
TEST(FrameMessage, VideoNeedsStreamInformationAudioDoesNot)
{
    const uint8_t payload[] = {1};
    QbmpFrameData f;
    f.data = payload;
    f.length = 1;
    QbmpSendMsg m;
    f.kind = QBMP_DATA_VIDEO_P;
    EXPECT_EQ(f.encode(&m), -1);
    f.kind = QBMP_DATA_AUDIO;
    EXPECT_EQ(f.encode(&m), 0);
    f.kind = 4;
    EXPECT_EQ(f.encode(&m), -1) << "no Qav type for kind 4";
}

// Frame rates are compared with a tolerance: a difference of 0.000001 counts as the same stream,
// one of 0.1 as a change. The second half checks the conversion between plain values and wire
// codes, where 0 stands for a value without a counterpart.
TEST(StreamMeta, FpsToleranceAndCodes)
{
    // Zeroed and then copied to b, so that the frame rate is the one field in which the two can
    // differ.
    QbmpStreamMeta a{};
    a.fps = 25.0;
    QbmpStreamMeta b = a;
    b.fps = 25.000001;
    EXPECT_FALSE(metaDiffers(a, b));
    b.fps = 25.1;
    EXPECT_TRUE(metaDiffers(a, b));
    QbmpStreamMeta m{};
    // Codec 6 maps to code 5 and 22050 Hz to code 6, so neither number may be passed through
    // unchanged.
    m.audio_codec = 6;
    m.sample_rate = 22050;
    m.bits = 12; // no code
    QavEncodeInfo e{};
    metaToEncodeInfo(m, QAV_FRAME_AUDIO, &e);
    EXPECT_EQ(e.audio_codec, 5u);
    EXPECT_EQ(e.sample_rate, 6u);
    EXPECT_EQ(e.bits, 0u);
    e.audio_codec = 3; // code without a plain value
    EXPECT_EQ(metaFromEncodeInfo(e).audio_codec, 0);
}

TEST(Decode, KeysIgnoreLetterCaseAndMissingKeysReadZero)
{
    QbmpMessagePayloadRes r;
    // Leading spaces are accepted as well as the capital letters.
    const std::string upper = R"(  {"RESULT":5})";
    ASSERT_EQ(r.decode(reinterpret_cast<const uint8_t*>(upper.data()), static_cast<uint32_t>(upper.size())), 0);
    EXPECT_EQ(r.result, 5);
    // A quoted number is not converted. The same object still holds 5 from the decode above, so
    // reading 0 also shows that a decode overwrites old values.
    const std::string wrong_type = R"({"result":"5"})";
    ASSERT_EQ(r.decode(reinterpret_cast<const uint8_t*>(wrong_type.data()), static_cast<uint32_t>(wrong_type.size())), 0);
    EXPECT_EQ(r.result, 0);
    const std::string broken = R"({"result":)";
    EXPECT_EQ(r.decode(reinterpret_cast<const uint8_t*>(broken.data()), static_cast<uint32_t>(broken.size())), -1);
    // The JSON must lie within the payload: bytes past it are not read.
    const std::string cut = R"({"result":1}garbage)";
    // Five bytes cover just {"res although the whole object follows in memory, so success here
    // would mean the given length was ignored.
    EXPECT_EQ(r.decode(reinterpret_cast<const uint8_t*>(cut.data()), 5), -1);
    // A message without a payload is valid and decodes successfully.
    EXPECT_EQ(r.decode(nullptr, 0), 0);
}

// Over-long texts are treated differently by direction: decoding succeeds without yielding a
// usable value, while encoding fails with -1.
TEST(Decode, LongTextsAreBounded)
{
    QbmpMessagePayloadPlaybackSpeedReq s;
    // Cut after four characters this would read 1/16, a valid speed with code 109. An over-long
    // text must not turn into another speed.
    const std::string long_speed = R"({"speed":"1/1600000"})";
    ASSERT_EQ(s.decode(reinterpret_cast<const uint8_t*>(long_speed.data()), static_cast<uint32_t>(long_speed.size())), 0);
    EXPECT_EQ(speedCode(s.speed), 0);
    QbmpMessagePayloadRes r;
    const std::string key = R"({"result":0,"public_key":")" + std::string(600, 'k') + "\"}";
    ASSERT_EQ(r.decode(reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(key.size())), 0);
    // The 600-character key comes back empty rather than shortened, and the decode as a whole
    // still succeeds.
    EXPECT_TRUE(r.public_key.empty());
    QbmpMessagePayloadPlaybackSpeedReq too_long;
    too_long.speed = "12345678";
    QbmpSendMsg m;
    EXPECT_EQ(too_long.encode(&m), -1) << "an over-long text to send is refused";
    QbmpMessageTalkStart info;
    info.text = std::string(64, 'i');
    EXPECT_EQ(info.encode(&m), -1);
    QbmpUserData u(QBMP_MSG_CUSTOM_DATA);
    std::vector<uint8_t> big(513, 1);
    // The user data object takes a bare pointer, so the vector has to outlive the encode call.
    u.data = big.data();
    u.length = 513;
    EXPECT_EQ(u.encode(&m), -1);
}

// The match is exact: a trailing space already makes 1/2 unknown. Code 0 is returned both for the
// text 0 and for an unknown text, so callers cannot tell these two apart by the code.
TEST(SpeedCodes, Table)
{
    const std::pair<const char*, int> rows[] = {{"0", 0}, {"1/16", 109}, {"1/8", 108}, {"1/4", 107}, {"1/2", 106},
                                                {"1", 100}, {"2", 101}, {"4", 102}, {"8", 103}, {"16", 104},
                                                {"100", 105}, {"3", 0}, {"1/2 ", 0}, {"", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(speedCode(r.first), r.second) << r.first;
}

// ---- addresses ----------------------------------------------------------

struct AddressCase {
    const char* name;
    const char* text;
    // Rows that expect an error end here; the remaining members are then zero-initialised, that
    // is, null pointers and port 0.
    AddressError error;
    const char* host;
    int port;
    const char* mode;
    const char* stream;
    const char* token;
};

class AddressTable : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTable, Parses)
{
    const AddressCase& c = GetParam();
    QbmpAddress a;
    // The second argument is the longest host accepted, here 63 characters; kLongHost has 64 and
    // must fail.
    ASSERT_EQ(parseQbmpAddress(c.text, 63, &a), c.error);
    // Needed because the expected texts of an error row are null, and a std::string must not be
    // compared with a null pointer.
    if (c.error != AddressError::None)
        return;
    EXPECT_EQ(a.protocol, "qbmp");
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.stream_name, c.stream);
    EXPECT_EQ(a.token, c.token);
}

// The table keeps just the c_str() pointers of these three strings, so they live at namespace
// scope for the whole run.
const std::string kLongName = "qbmp://h:1/live/" + std::string(128, 's') + "?token=t";
const std::string kLongToken = "qbmp://h:1/live/s?token=" + std::string(512, 't');
const std::string kLongHost = "qbmp://" + std::string(64, 'h') + ":1/live/s?token=t";

// A missing separator is charged to the part in front of it: no colon after the host gives NoHost,
// no slash after the port gives NoPort, and no ?token= gives NoStreamName. The stream name may
// contain slashes, and the token runs to the end of the text, including further ? and =
// characters.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AddressTable,
    testing::Values(
        AddressCase{"live", "qbmp://10.0.0.5:9000/live/cam_1?token=abc", AddressError::None, "10.0.0.5", 9000, "live", "cam_1", "abc"},
        AddressCase{"playback_name_host", "qbmp://stream.example:80/vod/2021/01/rec?token=a?b=c", AddressError::None,
                    "stream.example", 80, "vod", "2021/01/rec", "a?b=c"},
        AddressCase{"talk", "qbmp://127.0.0.1:1/talk/x?token=t", AddressError::None, "127.0.0.1", 1, "talk", "x", "t"},
        AddressCase{"null", nullptr, AddressError::Null},
        AddressCase{"no_protocol", "10.0.0.5:9000/live/cam?token=a", AddressError::NoProtocol},
        AddressCase{"empty_protocol", "://h:1/live/c?token=a", AddressError::NoProtocol},
        AddressCase{"no_port_colon", "qbmp://host/live/cam?token=a", AddressError::NoHost},
        AddressCase{"host_too_long", kLongHost.c_str(), AddressError::NoHost},
        AddressCase{"empty_port", "qbmp://h:/live/c?token=a", AddressError::NoPort},
        AddressCase{"port_letters", "qbmp://h:9x/live/c?token=a", AddressError::NoPort},
        AddressCase{"port_too_big", "qbmp://h:70000/live/c?token=a", AddressError::NoPort},
        AddressCase{"no_mode", "qbmp://h:1?token=a", AddressError::NoPort},
        AddressCase{"mode_too_long", "qbmp://h:1/liveeeee/c?token=a", AddressError::NoMode},
        AddressCase{"no_stream", "qbmp://h:1/live/?token=a", AddressError::NoStreamName},
        AddressCase{"stream_too_long", kLongName.c_str(), AddressError::NoStreamName},
        AddressCase{"no_token_key", "qbmp://h:1/live/c", AddressError::NoStreamName},
        AddressCase{"empty_token", "qbmp://h:1/live/c?token=", AddressError::NoToken},
        AddressCase{"token_too_long", kLongToken.c_str(), AddressError::NoToken}),
    [](const testing::TestParamInfo<AddressCase>& i) { return std::string(i.param.name); });

TEST(Address, LogFormNeverHoldsTheToken)
{
    // For an address that parses, the whole query is cut off, not just the value of the token.
    EXPECT_EQ(addressForLog("qbmp://h:1/live/c?token=SECRET"), "qbmp://h:1/live/c");
    EXPECT_EQ(addressForLog(nullptr), "");
    // An address that does not parse is logged too: other secrets are masked.
    EXPECT_EQ(addressForLog("qbmp://u:pw@h:1/live/c?Auth=SECRET&ch=1"), "qbmp://***@h:1/live/c?Auth=***&ch=1");
    // In capitals the key is not taken as the token part, so the query stays in the text and its
    // value is masked instead.
    EXPECT_EQ(addressForLog("qbmp://h:1/live/c?TOKEN=SECRET"), "qbmp://h:1/live/c?TOKEN=***");
}

TEST(Address, DuplicateCheckAllowsOnlyShortHosts)
{
    QbmpAddress a;
    EXPECT_EQ(parseQbmpAddress("qbmp://a-long-host-name.example:1/live/c?token=t", 15, &a), AddressError::NoHost);
    EXPECT_EQ(parseQbmpAddress("qbmp://192.168.100.200:1/live/c?token=t", 15, &a), AddressError::None);
}

// ---- framing --------------------------------------------------------------

TEST(Framing, WaitsForWholeMessageAndRejectsImpossibleLengths)
{
    // Two messages back to back: type 521 without a payload, 6 bytes, then type 1026 with 2
    // payload bytes, 8 bytes.
    const std::vector<uint8_t> two = {0x02, 0x09, 0, 0, 0, 0, 0x04, 0x02, 0, 0, 0, 2, '{', '}'};
    QbmpMsgView v;
    // Any prefix shorter than the 6-byte header means wait for more, not an error.
    for (size_t n = 0; n < 6; ++n)
        EXPECT_EQ(qbmpNextMessage(two.data(), n, 1024, &v), 0) << n;
    ASSERT_EQ(qbmpNextMessage(two.data(), two.size(), 1024, &v), 1);
    EXPECT_EQ(v.type, 521);
    EXPECT_EQ(v.total, 6u);
    // The parser looks at one message from the given start; the caller moves on by v.total, here
    // 6.
    EXPECT_EQ(qbmpNextMessage(two.data() + 6, 7, 1024, &v), 0) << "one payload byte missing";
    ASSERT_EQ(qbmpNextMessage(two.data() + 6, 8, 1024, &v), 1);
    EXPECT_EQ(v.type, 1026);
    EXPECT_EQ(v.payload_len, 2u);

    // In 32 bits, 0xFFFFFFFF + 6 would wrap to 5 and look like a tiny message.
    const std::vector<uint8_t> huge = {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(qbmpNextMessage(huge.data(), huge.size(), 1048576, &v), -1);
    // The limit covers header and payload together. A length that fits returns 0 and waits for the
    // payload; one byte more is refused from the header alone, before any payload arrives.
    const std::vector<uint8_t> just_fits = {0x01, 0x02, 0x00, 0x00, 0x0F, 0xFA}; // 4090 + 6 = 4096
    EXPECT_EQ(qbmpNextMessage(just_fits.data(), just_fits.size(), 4096, &v), 0);
    const std::vector<uint8_t> one_more = {0x01, 0x02, 0x00, 0x00, 0x0F, 0xFB};
    EXPECT_EQ(qbmpNextMessage(one_more.data(), one_more.size(), 4096, &v), -1);
}

TEST(Factory, KnowsEveryTypeOfTheTable)
{
    const int known[] = {1, 2, 257, 258, 259, 260, 261, 262, 263, 513, 514, 515, 516, 517, 518, 519, 520, 521,
                         522, 523, 524, 525, 526, 527, 528, 529, 769, 780, 784, 785, 1025, 1026};
    for (int t : known)
        EXPECT_NE(qbmpMessageFor(static_cast<uint16_t>(t)), nullptr) << t;
    // These values sit directly beside the known ranges, such as 512 and 530 around 513 to 529,
    // plus the largest 16-bit type.
    const int unknown[] = {0, 3, 256, 264, 512, 530, 768, 786, 1024, 1027, 65535};
    for (int t : unknown)
        EXPECT_EQ(qbmpMessageFor(static_cast<uint16_t>(t)), nullptr) << t;
}

} // namespace
