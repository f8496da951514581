/*
 * Checks chunking, control messages, AMF0 and the handshake against hand-built bytes, with
 * MemoryIo as the peer. A test fills the io's input, runs a Protocol or Client over it, then looks
 * at the messages returned, the error code or the bytes gathered in output(). Since MemoryIo ends
 * its input with kErrRead, a bad stream that is not refused for its content shows up as that code
 * rather than a hang. The parameterized suites take their cases from tables, so a new case is one
 * more row.
 */
#include "vkrtmp/client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vkrtmp;

namespace {

// Wire literals are passed with an explicit length because they contain zero bytes, which would
// otherwise end them early. They are also split after a hex escape when a hex digit follows:
// joined, "\x03" and "app" would be read as the escape \x03a.
std::vector<uint8_t> bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string str(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

// Golden bytes written by hand from the AMF0 and RTMP wire formats.
const std::string kConnectGolden = std::string("\x02\x00\x07" "connect", 10)
    + std::string("\x00\x3F\xF0\x00\x00\x00\x00\x00\x00", 9)
    + std::string("\x03", 1)
    + std::string("\x00\x03" "app" "\x02\x00\x04" "live", 12)
    + std::string("\x00\x08" "flashVer" "\x02\x00\x0D" "WIN 12,0,0,41", 26)
    + std::string("\x00\x06" "swfUrl" "\x02\x00\x00", 11)
    + std::string("\x00\x05" "tcUrl" "\x02\x00\x14" "rtmp://10.0.0.5/live", 30)
    + std::string("\x00\x04" "fpad" "\x01\x00", 8)
    + std::string("\x00\x0C" "capabilities" "\x00\x40\x6D\xE0\x00\x00\x00\x00\x00", 23)
    + std::string("\x00\x0B" "audioCodecs" "\x00\x40\xAB\xEE\x00\x00\x00\x00\x00", 22)
    + std::string("\x00\x0B" "videoCodecs" "\x00\x40\x6F\x80\x00\x00\x00\x00\x00", 22)
    + std::string("\x00\x0D" "videoFunction" "\x00\x3F\xF0\x00\x00\x00\x00\x00\x00", 24)
    + std::string("\x00\x07" "pageUrl" "\x02\x00\x00", 12)
    + std::string("\x00\x0E" "objectEncoding" "\x00\x00\x00\x00\x00\x00\x00\x00\x00", 25)
    + std::string("\x00\x00\x09", 3)
    + std::string("\x03\x00\x0B" "extprotocol" "\x02\x00\x06" "qms1.0" "\x00\x00\x09", 26);

TEST(VkrtmpGolden, ConnectCommandCarriesExtprotocolArgument)
{
    EXPECT_EQ(str(Client::connectPayload("live", "rtmp://10.0.0.5/live", "qms1.0")), kConnectGolden);

    // On the wire: one full header on chunk stream 3, then type-3 headers
    // every 128 bytes, then the window acknowledgement size.
    MemoryIo io(bytes(std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x10\x00", 16)));
    Client c(&io);
    c.setExtProtocol("qms1.0");
    // The input only sets the peer's chunk size to 4096, so connectApp fails for want of a result,
    // but what it sent stays in the output. That size governs inbound chunks; the outgoing ones
    // stay at 128 bytes.
    EXPECT_NE(c.connectApp("live", "rtmp://10.0.0.5/live"), 0); // no answer in the input
    const std::string out = str(io.output());
    const size_t len = kConnectGolden.size();
    std::string expect = std::string("\x03\x00\x00\x00", 4);
    expect += static_cast<char>(len >> 16);
    expect += static_cast<char>(len >> 8);
    expect += static_cast<char>(len);
    expect += std::string("\x14\x00\x00\x00\x00", 5);
    // The payload is 264 bytes, 00 01 08 in the length field, and goes out as 128, 128 and 8 bytes
    // with 0xC3 before the second and third.
    for (size_t pos = 0; pos < len; pos += 128) {
        if (pos)
            expect += '\xC3';
        expect += kConnectGolden.substr(pos, 128);
    }
    // 0x2625A0 is 2500000.
    expect += std::string("\x02\x00\x00\x00\x00\x00\x04\x05\x00\x00\x00\x00\x00\x26\x25\xA0", 16);
    EXPECT_EQ(out, expect);
}

TEST(VkrtmpGolden, ThreeHundredByteMessageChunkedAt128)
{
    std::vector<uint8_t> body(300);
    // As 7 is odd, the pattern repeats only after 256 bytes, so the first two chunks differ and
    // swapping them would show.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 7);
    MemoryIo io;
    Protocol p(&io);
    // 0x0003E8 is the time 1000, 0x00012C the length 300, and the stream id 1 is written low byte
    // first. The 0xC6 further down is fmt 3 on chunk stream 6.
    std::string expect = std::string("\x06\x00\x03\xE8\x00\x01\x2C\x09\x01\x00\x00\x00", 12);
    expect += str({body.begin(), body.begin() + 128});
    expect += '\xC6';
    expect += str({body.begin() + 128, body.begin() + 256});
    expect += '\xC6';
    expect += str({body.begin() + 256, body.end()});
    ASSERT_EQ(p.sendMessage(kMsgVideo, 6, 1000, 1, body.data(), body.size()), 0);
    EXPECT_EQ(str(io.output()), expect);

    // And it reads back whole, even when the bytes trickle in.
    MemoryIo in(bytes(expect));
    // Five bytes at a time spread the 12-byte header over three reads, which exercises the refill
    // loop in need.
    in.setReadStep(5);
    Protocol r(&in);
    Message m;
    ASSERT_EQ(r.recvMessage(&m), 0);
    EXPECT_EQ(m.type, kMsgVideo);
    EXPECT_EQ(m.csid, 6u);
    EXPECT_EQ(m.timestamp, 1000u);
    EXPECT_EQ(m.streamId, 1u);
    EXPECT_EQ(m.payload, body);
}

TEST(VkrtmpGolden, WindowAckSizeAndAcknowledgement)
{
    MemoryIo io;
    Protocol p(&io);
    ASSERT_EQ(p.sendWindowAckSize(2500000), 0);
    ASSERT_EQ(p.sendAck(1234567), 0);
    // Each message is a 12-byte header and a 4-byte value: 2500000 is 0x2625A0 and 1234567 is
    // 0x12D687.
    EXPECT_EQ(str(io.output()),
              std::string("\x02\x00\x00\x00\x00\x00\x04\x05\x00\x00\x00\x00\x00\x26\x25\xA0"
                          "\x02\x00\x00\x00\x00\x00\x04\x03\x00\x00\x00\x00\x00\x12\xD6\x87",
                          32));
}

TEST(VkrtmpControl, AcknowledgesEachWindowAndAnswersPings)
{
    // Window of 100 bytes, then a 150-byte audio message, then a ping.
    std::string in = std::string("\x02\x00\x00\x00\x00\x00\x04\x05\x00\x00\x00\x00\x00\x00\x00\x64", 16);
    in += std::string("\x04\x00\x00\x00\x00\x00\x96\x08\x01\x00\x00\x00", 12) + std::string(128, 'a')
        + '\xC4' + std::string(22, 'b');
    in += std::string("\x02\x00\x00\x00\x00\x00\x06\x04\x00\x00\x00\x00\x00\x06\x01\x02\x03\x04", 18);
    MemoryIo io(bytes(in));
    Protocol p(&io);
    Message m;
    ASSERT_EQ(p.recvMessage(&m), 0);
    EXPECT_EQ(m.type, kMsgWindowAckSize);
    EXPECT_EQ(p.peerWindow(), 100u);
    ASSERT_EQ(p.recvMessage(&m), 0);
    EXPECT_EQ(m.type, kMsgAudio);
    EXPECT_EQ(m.payload.size(), 150u);
    ASSERT_EQ(p.recvMessage(&m), 0);
    EXPECT_EQ(m.type, kMsgUserControl);
    // The whole input is 16 + 163 + 18 = 197 bytes. However the reads are split, the 100-byte
    // window can be passed only once, as a second acknowledgement would need at least 200.
    EXPECT_EQ(p.acksSent(), 1);
    EXPECT_EQ(p.pingsAnswered(), 1);
    // The acknowledgement (type 3 on chunk stream 2) comes once the window
    // is passed; the pong echoes the ping's time stamp.
    const std::string out = str(io.output());
    ASSERT_EQ(out.size(), 16u + 18u);
    // Only the header is compared, because the value depends on how many bytes the io had
    // delivered when the acknowledgement was sent.
    EXPECT_EQ(out.substr(0, 12), std::string("\x02\x00\x00\x00\x00\x00\x04\x03\x00\x00\x00\x00", 12));
    EXPECT_EQ(out.substr(16),
              std::string("\x02\x00\x00\x00\x00\x00\x06\x04\x00\x00\x00\x00\x00\x07\x01\x02\x03\x04", 18));
}

TEST(VkrtmpChunks, HeaderFormsAndTimestamps)
{
    // fmt 0 (ts 100), fmt 1 (delta 10), fmt 2 (delta 5), fmt 3 new message
    // (delta 5 again) on chunk stream 5; then an extended time stamp and
    // the two- and three-byte chunk stream ids.
    std::string in = std::string("\x05\x00\x00\x64\x00\x00\x01\x08\x01\x00\x00\x00" "A", 13);
    in += std::string("\x45\x00\x00\x0A\x00\x00\x02\x08" "BC", 10);
    in += std::string("\x85\x00\x00\x05" "DE", 6);
    in += std::string("\xC5" "FG", 3);
    in += std::string("\x07\xFF\xFF\xFF\x00\x00\x01\x12\x00\x00\x00\x00\x01\x02\x03\x04" "H", 17);
    MemoryIo io(bytes(in));
    Protocol p(&io);
    // The time runs 100, +10, +5 and +5 again. The fmt 2 and fmt 3 messages also inherit the
    // length 2 from the fmt 1 header, so a wrong carry-over would shift the bodies too.
    const uint32_t expectTs[] = {100, 110, 115, 120, 0x01020304};
    const char* expectBody[] = {"A", "BC", "DE", "FG", "H"};
    for (int i = 0; i < 5; ++i) {
        Message m;
        ASSERT_EQ(p.recvMessage(&m), 0) << i;
        EXPECT_EQ(m.timestamp, expectTs[i]) << i;
        EXPECT_EQ(str(m.payload), expectBody[i]) << i;
    }

    MemoryIo wire;
    Protocol w(&wire);
    std::vector<uint8_t> body(200, 0x55);
    // 0x12345678 does not fit three bytes, and 200 bytes need two chunks, so the extended time is
    // written twice. If the reader did not skip the second copy, four stray bytes would land in
    // the payload. The id 300 is sent as 0 followed by 236.
    ASSERT_EQ(w.sendMessage(kMsgVideo, 300, 0x12345678, 1, body.data(), body.size()), 0);
    // 64 is the lowest id in the two-byte form, sent as 0 followed by 0.
    ASSERT_EQ(w.sendMessage(kMsgAudio, 64, 7, 1, body.data(), 3), 0);
    MemoryIo back(wire.output());
    Protocol r(&back);
    Message m;
    ASSERT_EQ(r.recvMessage(&m), 0);
    EXPECT_EQ(m.csid, 300u);
    EXPECT_EQ(m.timestamp, 0x12345678u);
    EXPECT_EQ(m.payload, body);
    ASSERT_EQ(r.recvMessage(&m), 0);
    EXPECT_EQ(m.csid, 64u);
    EXPECT_EQ(m.timestamp, 7u);
}

TEST(VkrtmpChunks, AbortDropsTheUnfinishedMessage)
{
    // 200 bytes announced on chunk stream 4, 128 sent, then an abort for it
    // and a fresh message on the same chunk stream.
    std::string in = std::string("\x04\x00\x00\x00\x00\x00\xC8\x09\x01\x00\x00\x00", 12) + std::string(128, 'o');
    in += std::string("\x02\x00\x00\x00\x00\x00\x04\x02\x00\x00\x00\x00\x00\x00\x00\x04", 16);
    in += std::string("\x04\x00\x00\x05\x00\x00\x02\x08\x01\x00\x00\x00" "ok", 14);
    MemoryIo io(bytes(in));
    Protocol p(&io);
    Message m;
    // The abort is itself returned as a message. Without its effect, the fmt 0 header that follows
    // on chunk stream 4 would be refused as a header inside a message.
    ASSERT_EQ(p.recvMessage(&m), 0);
    EXPECT_EQ(m.type, kMsgAbort);
    ASSERT_EQ(p.recvMessage(&m), 0);
    EXPECT_EQ(m.type, kMsgAudio);
    EXPECT_EQ(str(m.payload), "ok");
}

TEST(VkrtmpChunks, UnfinishedMessagesHoldBoundedBytes)
{
    // Chunk size 7 MiB, then three messages of 8 MiB announced on chunk
    // streams 4, 5 and 6 with their first chunk (7 MiB) each: the third
    // passes the bound on bytes held in unfinished messages.
    std::string in("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x70\x00\x00", 16);
    // Each message stays 1 MiB short of its announced length, so none completes and the held bytes
    // add up: 7, 14, then on towards 21 MiB.
    const size_t part = 7 * 1024 * 1024;
    for (char csid = 4; csid <= 6; ++csid) {
        in += csid;
        in += std::string("\x00\x00\x00\x80\x00\x00\x09\x01\x00\x00\x00", 11);
        in += std::string(part, 'v');  // the rest never comes
    }
    MemoryIo io(bytes(in));
    Protocol p(&io);
    Message m;
    int r = 0;
    // The first call returns the chunk size message; the next should run into the error.
    for (int i = 0; i < 10 && r == 0; ++i)
        r = p.recvMessage(&m);
    EXPECT_EQ(r, kErrTooLarge);
}

struct BadStream {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
    // The exact code matters: kErrRead in place of the expected one means the stream was accepted
    // until its bytes ran out.
    int error;
};

class VkrtmpBadStreams : public ::testing::TestWithParam<BadStream> {};

TEST_P(VkrtmpBadStreams, EndsWithAnError)
{
    MemoryIo io(bytes(GetParam().bytes));
    Protocol p(&io);
    Message m;
    int r = 0;
    for (int i = 0; i < 100 && r == 0; ++i)
        r = p.recvMessage(&m);
    EXPECT_EQ(r, GetParam().error);
}

std::string manyOpenStreams()
{
    // 65 messages of 256 bytes on chunk streams 64..128, each left unfinished.
    std::string s;
    // A first byte of 0 selects the two-byte form, so the second byte i means chunk stream 64 + i.
    // The length is 256 but only one 128-byte chunk follows, which keeps each message open. If all
    // 65 were admitted, the input would end in kErrRead and not in kErrChunk.
    for (int i = 0; i < 65; ++i) {
        s += '\0';
        s += static_cast<char>(i);
        s += std::string("\x00\x00\x00\x00\x01\x00\x08\x00\x00\x00\x00", 11) + std::string(128, 'x');
    }
    return s;
}

// The two unknown-stream rows fail because only a fmt 0 header may open a chunk stream. The short
// control message gives a window size in two bytes where four are needed. The cut message
// announces 100 bytes and brings 5, so it is the one row that ends by running out of input. In
// header_inside_message, 256 bytes are announced and 128 sent before a second full header arrives
// on the same chunk stream.
INSTANTIATE_TEST_SUITE_P(
    Table, VkrtmpBadStreams,
    ::testing::Values(
        BadStream{"length_over_limit", std::string("\x03\x00\x00\x00\xFF\xFF\xFF\x09\x00\x00\x00\x00", 12),
                  kErrTooLarge},
        BadStream{"type3_on_unknown_stream", std::string("\xC3" "abc", 4), kErrChunk},
        BadStream{"type1_on_unknown_stream", std::string("\x43\x00\x00\x00\x00\x00\x01\x09" "a", 9), kErrChunk},
        BadStream{"chunk_size_zero",
                  std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16), kErrTooLarge},
        BadStream{"chunk_size_over_limit",
                  std::string("\x02\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x01\x00\x00\x00", 16), kErrTooLarge},
        BadStream{"short_control_message", std::string("\x02\x00\x00\x00\x00\x00\x02\x05\x00\x00\x00\x00\x00\x01", 14),
                  kErrChunk},
        BadStream{"cut_message", std::string("\x03\x00\x00\x00\x00\x00\x64\x14\x00\x00\x00\x00" "short", 17),
                  kErrRead},
        BadStream{"header_inside_message",
                  std::string("\x03\x00\x00\x00\x00\x01\x00\x09\x00\x00\x00\x00", 12) + std::string(128, 'v')
                      + std::string("\x03\x00\x00\x00\x00\x00\x01\x09\x00\x00\x00\x00" "w", 13),
                  kErrChunk},
        BadStream{"too_many_open_messages", manyOpenStreams(), kErrChunk}),
    [](const ::testing::TestParamInfo<BadStream>& i) { return std::string(i.param.name); });

TEST(VkrtmpAmf0, ValuesRoundTrip)
{
    Amf0Value inner = Amf0Value::makeObject();
    inner.set("n", Amf0Value::makeNumber(-2.5)).set("b", Amf0Value::makeBool(true));
    Amf0Value arr;
    arr.type = Amf0Type::StrictArray;
    arr.items = {Amf0Value::makeString("x"), Amf0Value::makeNull()};
    Amf0Value ecma;
    ecma.type = Amf0Type::EcmaArray;
    ecma.set("width", Amf0Value::makeNumber(640));
    Amf0Value date;
    date.type = Amf0Type::Date;
    date.number = 1.6e12;
    // A negative offset shows that the sign survives the wire.
    date.timezone = -60;
    // 70000 is more than the 65535 bytes a 16-bit string length can express, so this value has to
    // come back as a LongString.
    Amf0Value longText = Amf0Value::makeString(std::string(70000, 'L'));
    const std::vector<Amf0Value> values = {Amf0Value::makeString("onMetaData"), inner, arr, ecma, date, longText};
    const std::vector<uint8_t> wire = amf0Encode(values);
    std::vector<Amf0Value> back;
    ASSERT_EQ(amf0ReadAll(wire.data(), wire.size(), &back), 0);
    ASSERT_EQ(back.size(), values.size());
    EXPECT_EQ(back[0].text, "onMetaData");
    EXPECT_EQ(back[1].prop("n")->number, -2.5);
    EXPECT_TRUE(back[1].prop("b")->boolean);
    EXPECT_EQ(back[2].items.size(), 2u);
    EXPECT_EQ(back[3].type, Amf0Type::EcmaArray);
    EXPECT_EQ(back[3].prop("width")->number, 640);
    EXPECT_EQ(back[4].timezone, -60);
    EXPECT_EQ(back[5].type, Amf0Type::LongString);
    EXPECT_EQ(back[5].text.size(), 70000u);
}

TEST(VkrtmpAmf0, RefusesWhatDoesNotFit)
{
    Amf0Value v;
    size_t used = 0;
    const std::string cases[] = {
        std::string("\x02\x00\x05" "abc", 6),               // string longer than the bytes
        std::string("\x0C\xFF\xFF\xFF\xFF" "a", 6),          // long string of 4 GiB
        std::string("\x0A\x7F\xFF\xFF\xFF\x05", 6),          // strict array count beyond the bytes
        std::string("\x03\x00\x01" "a" "\x00\x00\x00", 7),   // object without its end
        std::string("\x00\x01\x02", 3),                      // short number
        std::string("\x09", 1),                              // object end alone
        std::string("\x11", 1),                              // unknown marker
    };
    for (const auto& c : cases)
        EXPECT_EQ(amf0Read(reinterpret_cast<const uint8_t*>(c.data()), c.size(), &v, &used), kErrAmf0);
    // Deep nesting is refused before it can exhaust the stack.
    std::string deep;
    // Each round opens a strict array with one item, and that item is the next array, giving 1000
    // levels in 5000 bytes.
    for (int i = 0; i < 1000; ++i)
        deep += std::string("\x0A\x00\x00\x00\x01", 5);
    // The final null fills the innermost array, so the input is complete and cannot be refused for
    // running short.
    deep += '\x05';
    EXPECT_EQ(amf0Read(reinterpret_cast<const uint8_t*>(deep.data()), deep.size(), &v, &used), kErrAmf0);
}

// Values that cost a byte or two on the wire but a whole tree node in
// memory: past the budget the read is refused before anything is sized by
// the announced count.
struct BudgetCase {
    const char* name;
    std::vector<uint8_t> wire;
    // Whether amf0ReadAll must take the whole of wire.
    bool accepted;
};

// Builds the array marker, a big-endian count and then exactly that many items. Because the count
// is honest, a refusal cannot come from missing bytes.
std::vector<uint8_t> strictArrayOf(uint32_t count, const std::vector<uint8_t>& item)
{
    std::vector<uint8_t> w = {0x0A, uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
    for (uint32_t i = 0; i < count; ++i)
        w.insert(w.end(), item.begin(), item.end());
    return w;
}

// Repeats the values side by side with no container, so only amf0ReadAll goes through all of them.
std::vector<uint8_t> repeated(size_t count, const std::vector<uint8_t>& item)
{
    std::vector<uint8_t> w;
    for (size_t i = 0; i < count; ++i)
        w.insert(w.end(), item.begin(), item.end());
    return w;
}

// Each property takes four bytes: the key length 1, the key k and a null. An empty key and the
// marker 0x09 close the object. The same key is used throughout.
std::vector<uint8_t> objectOfNulls(size_t count)
{
    std::vector<uint8_t> w = {0x03};
    for (size_t i = 0; i < count; ++i)
        w.insert(w.end(), {0x00, 0x01, 'k', 0x05});
    w.insert(w.end(), {0x00, 0x00, 0x09});
    return w;
}

// GoogleTest finds this by argument-dependent lookup, so it has to share the namespace of
// BudgetCase. Failure messages then show the name in place of a raw dump of the object.
void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.name;
}

class VkrtmpAmf0Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(VkrtmpAmf0Budget, TreeStaysASmallMultipleOfTheBytes)
{
    const BudgetCase& c = GetParam();
    std::vector<Amf0Value> values;
    EXPECT_EQ(amf0ReadAll(c.wire.data(), c.wire.size(), &values) == 0, c.accepted);
    Amf0Value v;
    size_t used = 0;
    // A run of bare nulls, marker 0x05, is left out: amf0Read takes only the first value there,
    // and a single null is fine.
    if (!c.accepted && c.wire.size() > 0 && c.wire[0] != 0x05)
        EXPECT_EQ(amf0Read(c.wire.data(), c.wire.size(), &v, &used), kErrAmf0);
}

// Dense values such as nulls and booleans are refused by the million, while 200 nulls in 205 bytes
// pass, so small inputs may hold about a value per byte. The ten thousand numbers and strings cost
// nine bytes each and pass. The row past kAmf0MaxValues uses the same nine-byte numbers, so there
// the count and not the density is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, VkrtmpAmf0Budget,
    ::testing::Values(BudgetCase{"million_null_items", strictArrayOf(1000000, {0x05}), false},
                      BudgetCase{"million_nulls_at_top_level", repeated(1000000, {0x05}), false},
                      BudgetCase{"million_false_items", strictArrayOf(1000000, {0x01, 0x00}), false},
                      BudgetCase{"object_of_a_million_nulls", objectOfNulls(1000000), false},
                      BudgetCase{"array_past_the_absolute_limit",
                                 strictArrayOf(kAmf0MaxValues + 1, {0x00, 0, 0, 0, 0, 0, 0, 0, 0}), false},
                      BudgetCase{"few_nulls", strictArrayOf(200, {0x05}), true},
                      BudgetCase{"ten_thousand_numbers", strictArrayOf(10000, {0x00, 0x40, 0, 0, 0, 0, 0, 0, 0}),
                                 true},
                      BudgetCase{"ten_thousand_short_strings",
                                 strictArrayOf(10000, {0x02, 0x00, 0x06, 'a', 'b', 'c', 'd', 'e', 'f'}), true}),
    [](const ::testing::TestParamInfo<BudgetCase>& i) { return std::string(i.param.name); });

TEST(VkrtmpHandshake, BothSides)
{
    // Client: the answer S2 is not checked, C2 echoes S1.
    std::string s0s1s2 = "\x03" + std::string(1536, 's') + std::string(1536, 't');
    MemoryIo cio(bytes(s0s1s2));
    ASSERT_EQ(handshakeWithServer(&cio), 0);
    ASSERT_EQ(cio.output().size(), 1u + 1536 + 1536);
    EXPECT_EQ(cio.output()[0], 3);
    // Offset 1537 skips C0 and C1, one byte and 1536 bytes.
    EXPECT_EQ(str(cio.output()).substr(1537), std::string(1536, 's'));

    // Server: S2 echoes C1.
    std::string c0c1 = "\x03" + std::string(1536, 'c');
    // The client's last block is all d and does not echo S1; the server side accepts it all the
    // same.
    MemoryIo sio(bytes(c0c1 + std::string(1536, 'd')));
    ASSERT_EQ(handshakeWithClient(&sio), 0);
    ASSERT_EQ(sio.output().size(), 1u + 1536 + 1536);
    EXPECT_EQ(str(sio.output()).substr(1537), std::string(1536, 'c'));

    // Enough bytes follow here, so the version byte 6 alone causes the refusal.
    MemoryIo bad(bytes("\x06" + std::string(3072, 's')));
    EXPECT_EQ(handshakeWithServer(&bad), kErrHandshake);
    // A good version byte with a cut S1 must report the read error, not a handshake error.
    MemoryIo cut(bytes("\x03" + std::string(100, 's')));
    EXPECT_EQ(handshakeWithServer(&cut), kErrRead);
}

} // namespace
