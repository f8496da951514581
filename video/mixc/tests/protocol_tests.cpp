// Wire pieces without a socket: the address cut, messages against bytes
// written by hand, the payload readers, the growable buffer, and a
// connection's receive side fed directly.
#include "mix_buffer.h"
#include "mix_connect.h"
#include "mix_log.h"
#include "mix_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mix;
using namespace mix::protocol::qbmp;

namespace {

// Values are taken as ints so that bytes above 0x7F can be listed without a narrowing error, and
// are appended one at a time so that zero bytes stay in the string.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

// One row of the address table. The part columns are compared only when error is None, so the
// blanks and zeros in the failing rows say nothing about what the parser leaves in its output.
struct AddressCase {
    const char* name;
    const char* text;
    AddressError error;
    const char* host;
    int port;
    const char* mode;
    const char* stream;
    const char* token;
};

class MixAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(MixAddress, Cut)
{
    const AddressCase& c = GetParam();
    Address a;
    ASSERT_EQ(parseAddress(c.text, &a), c.error);
    if (c.error != AddressError::None)
        return;
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.stream_name, c.stream);
    EXPECT_EQ(a.token, c.token);
}

// The rows fix where each part ends. The stream name runs to the first "?token=", so
// "a/b?token=t?token=u" gives stream a/b and token t?token=u. The port is read from its leading
// digits: "80x" gives 80, and no digits give 0 without an error. An error names the part whose
// closing delimiter is missing: no colon after the host is NoHost, no "?token=" after the stream
// is NoStreamName. A token that is present but empty has its own code.
INSTANTIATE_TEST_SUITE_P(
    Table, MixAddress,
    ::testing::Values(
        AddressCase{"live", "qbmp://10.0.0.5:8000/live/cam1?token=abc", AddressError::None, "10.0.0.5", 8000, "live", "cam1", "abc"},
        AddressCase{"scheme_not_examined", "x://1.2.3.4:1/vod/a/b?token=t?token=u", AddressError::None, "1.2.3.4", 1, "vod", "a/b", "t?token=u"},
        AddressCase{"port_leading_digits", "q://1.2.3.4:80x/talk/s?token=t", AddressError::None, "1.2.3.4", 80, "talk", "s", "t"},
        AddressCase{"port_without_digits", "q://1.2.3.4:/live/s?token=t", AddressError::None, "1.2.3.4", 0, "live", "s", "t"},
        AddressCase{"long_texts_kept", "q://1.2.3.4:1/longermode/s?token=t", AddressError::None, "1.2.3.4", 1, "longermode", "s", "t"},
        AddressCase{"no_scheme", "1.2.3.4:1/live/s?token=t", AddressError::NoScheme, "", 0, "", "", ""},
        AddressCase{"no_colon", "q://1.2.3.4/live/s?token=t", AddressError::NoHost, "", 0, "", "", ""},
        AddressCase{"no_host_colon", "q://host", AddressError::NoHost, "", 0, "", "", ""},
        AddressCase{"no_port_slash", "q://1.2.3.4:80", AddressError::NoPort, "", 0, "", "", ""},
        AddressCase{"no_mode_slash", "q://1.2.3.4:80/live", AddressError::NoMode, "", 0, "", "", ""},
        AddressCase{"no_token_key", "q://1.2.3.4:80/live/s", AddressError::NoStreamName, "", 0, "", "", ""},
        AddressCase{"empty_token", "q://1.2.3.4:80/live/s?token=", AddressError::EmptyToken, "", 0, "", "", ""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MixAddressLog, TokenNeverShown)
{
    // The cut starts at the question mark, so the key goes as well as the value and the rest of
    // the address stays readable in a log line.
    EXPECT_EQ(addressForLog("q://1.2.3.4:80/live/s?token=secret"), "q://1.2.3.4:80/live/s");
    // Null text is reported as a code even when the output pointer is null too.
    EXPECT_EQ(parseAddress(nullptr, nullptr), AddressError::Null);
}

TEST(MixMessages, HandshakeMatchesTheBytesWrittenByHand)
{
    QbmpMessagePayloadHandshakeReq req;
    req.mode = "live";
    req.stream_name = "cam1";
    req.token = "secret";
    req.role = 1;
    const std::string json = R"({"mode":"live","stream_name":"cam1","token":"secret","role":1})";
    ASSERT_EQ(req.json(), json);
    // The header is a two-byte message type and a four-byte payload length, both big-endian. The
    // length counts the JSON text alone: 62 characters, 0x3E, without the six header bytes.
    EXPECT_EQ(QbmpMessage(MSG_HANDSHAKE_REQ, req.json()).encode(), bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x3E}) + json);
}

TEST(MixMessages, HeartbeatMatchesTheBytesWrittenByHand)
{
    QbmpMessageHeartBeatPing ping;
    ping.timeout = kPingTimeout;
    EXPECT_EQ(QbmpMessage(MSG_HEARTBEAT_PING, ping.json()).encode(),
              bytes({0x04, 0x01, 0x00, 0x00, 0x00, 0x0E}) + R"({"timeout":30})");
}

TEST(MixMessages, RequestPayloads)
{
    QbmpMessagePayloadPlaybackSpeedReq speed;
    // Text longer than seven characters must reach the JSON whole, with no cut to a fixed size.
    speed.speed = "1/16 and longer than seven";
    EXPECT_EQ(speed.json(), R"({"speed":"1/16 and longer than seven"})");
    QbmpMessagePayloadPlaybackSkipReq skip;
    skip.start_pos = -30;
    EXPECT_EQ(skip.json(), R"({"start_pos":-30})");
    QbmpMessagePayloadPlaybackStartTimeReq t;
    // The largest 64-bit value goes out as a quoted decimal string. As a JSON number it would be
    // rounded by a reader that holds numbers in a double.
    t.start_time = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_EQ(t.json(), R"({"start_time":"18446744073709551615"})");
    EXPECT_EQ(QbmpMessageTalkStop().json(), R"({"info":""})");
}

// Hands the text over as pointer and length, so a reader gets the exact byte count and must not
// look for a terminating zero.
template <class T>
bool decodeText(T& m, const std::string& s)
{
    return m.decode(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}

TEST(MixMessages, ReadersKeepInitialValuesAndIgnoreLetterCase)
{
    QbmpMessagePayloadRes res;
    ASSERT_TRUE(decodeText(res, R"({"RESULT":0})"));
    EXPECT_EQ(res.result, 0);
    QbmpMessagePayloadRes missing;
    // A missing field leaves the initial -1 in place, so an answer without a result is not
    // mistaken for result 0.
    ASSERT_TRUE(decodeText(missing, "{}"));
    EXPECT_EQ(missing.result, -1);
    QbmpMessagePayloadRes wrong_type;
    // The string "0" is not converted to a number; the field counts as absent and stays -1.
    ASSERT_TRUE(decodeText(wrong_type, R"({"result":"0"})"));
    EXPECT_EQ(wrong_type.result, -1);
    QbmpMessagePayloadRes empty;
    // An empty payload is accepted and leaves the initial values, while JSON that breaks off, as
    // in the broken case below, makes decode return false.
    ASSERT_TRUE(decodeText(empty, ""));
    EXPECT_EQ(empty.result, -1);
    QbmpMessagePayloadRes broken;
    EXPECT_FALSE(decodeText(broken, "{\"result\":"));
    QbmpMessageHeartBeatPing ping;
    ASSERT_TRUE(decodeText(ping, " \n{\"Timeout\":7}"));
    EXPECT_EQ(ping.timeout, 7);
    QbmpMessagePayloadPlaybackProgressInfo info;
    // 4294967297 is 2^32 + 1, so a reader that passed through 32 bits would return 1 here.
    ASSERT_TRUE(decodeText(info, R"({"cur_date_time":"4294967297","duration":60,"cur_time":5})"));
    EXPECT_EQ(info.cur_date_time, 4294967297ull);
    EXPECT_EQ(info.duration, 60);
    // Parsed within the payload's length only.
    const std::string cut = R"({"event":780}trailing)";
    QbmpMessageEventNotify ev;
    // The first 13 bytes are exactly {"event":780}. Reading on into "trailing" would turn a good
    // payload into a parse error.
    ASSERT_TRUE(ev.decode(reinterpret_cast<const uint8_t*>(cut.data()), 13));
    EXPECT_EQ(ev.event, 780);
}

TEST(MixBuffer, GrowsGeometricallyAndConsumesFromTheFront)
{
    GrowBuffer b;
    std::vector<uint8_t> piece(2048, 7);
    size_t grows = 0, last_cap = 0;
    for (int i = 0; i < 4096; ++i) { // 8 MiB in 2048-byte pieces
        ASSERT_TRUE(b.append(piece.data(), piece.size()));
        if (b.capacity() != last_cap) {
            ++grows;
            // Each growth must at least double the capacity, which keeps the total copying
            // proportional to the data. Growing by one piece at a time would reallocate 4096 times
            // here. The first pass compares with 0 and so holds for any size.
            EXPECT_GE(b.capacity(), last_cap * 2);
            last_cap = b.capacity();
        }
    }
    // Exact doubling from 4096 bytes reaches 8 MiB at the twelfth growth, so a smaller first
    // capacity would need more than plain doubling to pass.
    EXPECT_LE(grows, 12u);
    EXPECT_EQ(b.size(), 8u << 20);
    uint8_t head[3] = {};
    EXPECT_EQ(b.peek(head, 3), 3u);
    // Five bytes remain and must now start at data(), so the three appended next land at indexes 5
    // to 7.
    b.consume(b.size() - 5);
    EXPECT_EQ(b.size(), 5u);
    const uint8_t tail[] = {1, 2, 3};
    ASSERT_TRUE(b.append(tail, 3));
    EXPECT_EQ(b.size(), 8u);
    EXPECT_EQ(b.data()[5], 1);
    EXPECT_EQ(b.data()[7], 3);
}

// The receive side of a connection without a socket.
class MixReceive : public ::testing::Test {
protected:
    // Log settings belong to the process, not to a connection, so they are reset before and after
    // each test. A test that reads log lines therefore has to enable the log itself.
    void SetUp() override { logResetForTest(); }
    void TearDown() override { logResetForTest(); }
    // Returns what received() returns: true while the connection may go on, also when a message is
    // still incomplete, and false when it has to end.
    bool feed(const std::string& s)
    {
        return conn.received(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // The handle is a made-up number that serves to recognise the connection in log lines, where
    // it appears as 16 hex digits.
    QmixcConnect conn{reinterpret_cast<QMIXC_HANDLE>(uintptr_t(0x1234))};
};

TEST_F(MixReceive, LengthLimitIsExactly256MiB)
{
    // Exactly 0x10000000 waits for its payload ...
    EXPECT_TRUE(feed(bytes({0x01, 0x02, 0x10, 0x00, 0x00, 0x00}) + "abc"));
    // A second connection is needed because the first is still inside its message and would take
    // further bytes as payload.
    QmixcConnect other(reinterpret_cast<QMIXC_HANDLE>(uintptr_t(0x5678)));
    // ... one byte more ends the connection.
    ::testing::internal::CaptureStdout();
    QMIXC_EnableLog("", 4, 0, 0);
    // 0x10000001 is 268435457. Only the header is fed, so the refusal has to come from the length
    // field, before any payload arrives.
    const std::string big = bytes({0x01, 0x02, 0x10, 0x00, 0x00, 0x01});
    EXPECT_FALSE(other.received(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("handle=0000000000005678, head payload length=268435457, it's too long more than 256m"),
              std::string::npos)
        << out;
}

TEST_F(MixReceive, MessagesSplitAndJoinedAcrossReceives)
{
    const std::string ping = bytes({0x04, 0x01, 0x00, 0x00, 0x00, 0x0D}) + R"({"timeout":7})";
    // The 19-byte ping is cut inside its header after the type, then three bytes into its payload.
    // The last receive carries the remaining ten bytes and a whole second ping, so one call must
    // finish two messages.
    EXPECT_TRUE(feed(ping.substr(0, 2)));
    EXPECT_TRUE(feed(ping.substr(2, 7)));
    EXPECT_EQ(conn.pendingSendBytes(), 0u);
    EXPECT_TRUE(feed(ping.substr(9) + ping));
    // Two pongs queued, each echoing 7.
    EXPECT_EQ(conn.pendingSendBytes(), 2 * ping.size());
}

TEST_F(MixReceive, EventLineShowsOnlyThePayload)
{
    ::testing::internal::CaptureStdout();
    QMIXC_EnableLog("", 4, 0, 0);
    // The bytes after the payload are the next message's; they must not
    // appear in the line.
    EXPECT_FALSE(feed(bytes({0x03, 0x01, 0x00, 0x00, 0x00, 0x04}) + "{bad" + bytes({0x04, 0x01, 0, 0, 0, 2}) + "{}"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("handle data event decode res failed, data={bad\n"), std::string::npos) << out;
    EXPECT_NE(out.find("handle=0000000000001234 handle data event failed\n"), std::string::npos);
}

// A server that stops reading: the send buffer stops at its bound, frames
// past it are dropped with one line, and video resumes at a key frame.
class MixSendBound : public MixReceive {
protected:
    // Builds only what the tests need: the magic and, at index 3, the frame type. The rest is
    // filler, and n must be at least 4 for the type byte to fit.
    static std::string frame(uint8_t type, size_t n)
    {
        std::string f(n, 'x');
        f.replace(0, 3, "qav");
        f[3] = static_cast<char>(type);
        return f;
    }
    bool send(uint8_t type, size_t n = 65536) { return conn.queue(MSG_FRAME, frame(type, n)); }
    static size_t lines(const std::string& out) { return countOf(out, "dropping"); }
    static size_t countOf(const std::string& text, const std::string& what)
    {
        size_t k = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++k;
        return k;
    }
};

TEST_F(MixSendBound, FramesPastTheBoundDropUpToTheNextKeyFrame)
{
    ::testing::internal::CaptureStdout();
    QMIXC_EnableLog("", 3, 0, 0);
    ASSERT_TRUE(send(QAV_FRAME_VIDEO_I));
    int accepted = 1;
    // The cap of 1000 keeps the loop finite if the bound never takes effect; the check after it
    // then fails.
    for (int i = 0; i < 1000 && send(QAV_FRAME_VIDEO_P); ++i)
        ++accepted;
    EXPECT_LT(accepted, 1000);
    EXPECT_LE(conn.pendingSendBytes(), kSendFrameLimit);
    // A queued frame takes 65536 bytes plus the 6-byte message header. One was refused, so less
    // than that much room may be left: the buffer fills up before anything is dropped.
    EXPECT_GT(conn.pendingSendBytes(), kSendFrameLimit - 65536 - 6);
    EXPECT_FALSE(send(QAV_FRAME_VIDEO_I));
    // Answers to the server still go out.
    EXPECT_TRUE(conn.queue(MSG_HEARTBEAT_PONG, std::string(R"({"timeout":7})")));
    // The server takes everything: still no picture that needs a lost one.
    conn.sentForTest(conn.pendingSendBytes());
    // The buffer is empty now, so these refusals come from the remembered loss and not from lack
    // of room. P and B frames wait for a key frame, while audio passes meanwhile.
    EXPECT_FALSE(send(QAV_FRAME_VIDEO_P));
    EXPECT_FALSE(send(QAV_FRAME_VIDEO_B));
    EXPECT_EQ(conn.pendingSendBytes(), 0u);
    EXPECT_TRUE(send(QAV_FRAME_AUDIO, 200));
    EXPECT_TRUE(send(QAV_FRAME_VIDEO_I));
    EXPECT_TRUE(send(QAV_FRAME_VIDEO_P));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Four frames were refused, but the whole run of drops gives a single line.
    EXPECT_EQ(lines(out), 1u) << out;
    EXPECT_NE(out.find("handle=0000000000001234 send buffer holds"), std::string::npos) << out;
}

TEST_F(MixSendBound, AudioDropsAloneAndRequestsStopAtTheirBound)
{
    ::testing::internal::CaptureStdout();
    QMIXC_EnableLog("", 3, 0, 0);
    int accepted = 0;
    for (int i = 0; i < 1000 && send(QAV_FRAME_AUDIO, 65536); ++i)
        ++accepted;
    EXPECT_LT(accepted, 1000);
    EXPECT_LE(conn.pendingSendBytes(), kSendFrameLimit);
    // A dropped audio frame costs no video frame.
    conn.sentForTest(65536 + 6);
    EXPECT_TRUE(send(QAV_FRAME_VIDEO_P, 1000));
    // A server that keeps pinging and never reads: the answers stop too.
    const std::string ping = bytes({0x04, 0x01, 0x00, 0x00, 0x00, 0x0D}) + R"({"timeout":7})";
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += ping;
    // The 200000 pings would queue 3.8 million bytes of pongs, 19 each. feed() must stay true
    // throughout: an answer that finds no room is dropped without ending the connection.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(feed(many));
    EXPECT_LE(conn.pendingSendBytes(), kSendLimit);
    // A pong is 19 bytes, so stopping within 64 bytes of the limit shows that answers may use the
    // space up to kSendLimit.
    EXPECT_GT(conn.pendingSendBytes(), kSendLimit - 64);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines(out), 2u) << out;  // once for the frames, once for the answers
}

} // namespace
