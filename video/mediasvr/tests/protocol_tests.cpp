// The wire format against bytes written by hand, the receiver limits and the
// framing of split and merged reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ms_protocol.h"

using namespace vkms;

namespace {

// Checks the message codecs in both directions: packed messages are compared with byte lists
// written out by hand, and packed or hand-made bytes are decoded to see values, limits and error
// codes. The framing tests then drive ScanMessage, which gives 1 for a whole message, 0 while more
// bytes are needed and -1 when the announced body cannot be taken. A message is a type byte, a
// four-byte little-endian body length and the body.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes a string in wire form: a 16-bit length, low byte first, then the characters without a
// terminator. "cam01" becomes 05 00 and five characters.
void AppendStr(std::vector<uint8_t>& v, const std::string& s) {
  v.push_back(static_cast<uint8_t>(s.size()));
  v.push_back(static_cast<uint8_t>(s.size() >> 8));
  v.insert(v.end(), s.begin(), s.end());
}

}  // namespace

TEST(Protocol, OpenRequestMatchesHandWrittenBytes) {
  OpenRequest m;
  m.user_id = "u1";
  m.stream_id = "cam01";
  m.client_version = "v9";
  m.protocol_version = "2017111601";
  m.client_descriptor = "version=2017111601;type=winpc";
  m.mode = 2;
  m.address_flag = 1;
  m.ip[0] = 192;
  m.ip[1] = 168;
  m.ip[2] = 3;
  m.ip[3] = 4;
  m.port = 0x1234;
  std::vector<uint8_t> want = {101};
  // Each string counts two length bytes plus its characters, 58 in all, and the fixed fields add
  // 11. The body is 69 bytes, so the three upper length bytes pushed below are zero.
  const uint32_t body = 2 + 2 + 2 + 5 + 2 + 2 + 2 + 10 + 2 + 29 + 1 + 4 + 4 + 2;
  want.push_back(body & 0xFF);
  want.push_back(0);
  want.push_back(0);
  want.push_back(0);
  AppendStr(want, "u1");
  AppendStr(want, "cam01");
  AppendStr(want, "v9");
  AppendStr(want, "2017111601");
  AppendStr(want, "version=2017111601;type=winpc");
  want.push_back(2);                                    // mode
  for (uint8_t b : {1, 0, 0, 0}) want.push_back(b);     // address flag
  for (uint8_t b : {192, 168, 3, 4}) want.push_back(b); // octets in dotted order
  want.push_back(0x34);                                 // port, little-endian
  want.push_back(0x12);
  size_t size = 0;
  ASSERT_EQ(CodecOpenRequest(kModeSize, nullptr, &size, &m), 0);
  // The 26 is the 5-byte head, five 2-byte string lengths and 11 bytes of fixed fields; with 48
  // characters the message is 74 bytes, the 69-byte body plus its head.
  EXPECT_EQ(size, 26u + 2 + 5 + 2 + 10 + 29);
  EXPECT_EQ(Bytes(PackOpenRequest(m)), want);

  OpenRequest back;
  size = want.size();
  ASSERT_EQ(CodecOpenRequest(kModeUnpack, want.data(), &size, &back), 0);
  EXPECT_EQ(back.user_id, "u1");
  EXPECT_EQ(back.stream_id, "cam01");
  EXPECT_EQ(back.client_descriptor, "version=2017111601;type=winpc");
  EXPECT_EQ(back.mode, 2);
  EXPECT_EQ(back.port, 0x1234);
  EXPECT_EQ(back.ip[0], 192);
  EXPECT_EQ(back.ip[3], 4);
}

TEST(Protocol, OtherMessagesMatchHandWrittenBytes) {
  OpenReply r;
  r.result = -2;
  r.kind = 1;
  r.text = "ok";
  // The body of 9 is a four-byte result, one byte of kind, two of text length and two characters.
  // The result -2 travels in two's complement, hence FE FF FF FF.
  EXPECT_EQ(Bytes(PackOpenReply(r)),
            (std::vector<uint8_t>{102, 9, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 0, 'o', 'k'}));
  KeepAlive k;
  k.text = "";
  // An empty string is the two bytes 00 00.
  EXPECT_EQ(Bytes(PackKeepAlive(k)), (std::vector<uint8_t>{103, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(PackKeepAliveReply()), (std::vector<uint8_t>{104, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(PackStreamHeader(std::string("\x01\xAA", 2))),
            (std::vector<uint8_t>{107, 4, 0, 0, 0, 2, 0, 1, 0xAA}));
  const uint8_t payload[2] = {0x65, 0x88};
  // 64-bit word: low 32 bits first; the rate sits in the top byte.
  const uint64_t word = (uint64_t(25) << 56) | 0x0000000100000002ull;
  // A frame has no length field for its payload: the body of 14 is 4 bytes of sequence number, 8
  // of the word and the 2 payload bytes.
  EXPECT_EQ(Bytes(PackFrame(kKeyFrame, 0x01020304, word, payload, 2)),
            (std::vector<uint8_t>{108, 14, 0, 0, 0, 4, 3, 2, 1, 2, 0, 0, 0, 1, 0, 0, 25, 0x65, 0x88}));
}

// The sizes are character counts for the three strings; want is the decoder's result.
struct LimitCase {
  const char* name;
  size_t user, stream, version;
  int want;
};

class OpenRequestLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(OpenRequestLimits, DecoderRefusesLongFields) {
  const LimitCase& c = GetParam();
  OpenRequest m;
  m.user_id.assign(c.user, 'u');
  m.stream_id.assign(c.stream, 's');
  m.client_version.assign(c.version, 'v');
  std::string bytes = PackOpenRequest(m);
  // The packer must accept over-long fields, otherwise the refusal by the decoder would not be
  // reached.
  ASSERT_FALSE(bytes.empty());
  OpenRequest back;
  size_t size = bytes.size();
  EXPECT_EQ(CodecOpenRequest(kModeUnpack, reinterpret_cast<uint8_t*>(&bytes[0]), &size, &back), c.want);
}

// Each refused row exceeds one limit by a single character and keeps the others at theirs, so a
// wrong result points to one field.
INSTANTIATE_TEST_SUITE_P(
    Fields, OpenRequestLimits,
    ::testing::Values(LimitCase{"all_at_limit", 63, 19, 127, 0}, LimitCase{"user_64", 64, 19, 127, -3},
                      LimitCase{"stream_20", 63, 20, 127, -3},
                      LimitCase{"version_128", 63, 19, 128, -3}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST(Protocol, ReplyTextLimitsAndShortMessages) {
  OpenReply r;
  r.text.assign(2047, 'x');
  std::string ok = PackOpenReply(r);
  size_t size = ok.size();
  OpenReply back;
  EXPECT_EQ(CodecOpenReply(kModeUnpack, reinterpret_cast<uint8_t*>(&ok[0]), &size, &back), 0);
  r.text.assign(2048, 'x');
  std::string big = PackOpenReply(r);
  size = big.size();
  EXPECT_EQ(CodecOpenReply(kModeUnpack, reinterpret_cast<uint8_t*>(&big[0]), &size, &back), -3);
  // A string announcing more than the message holds.
  std::vector<uint8_t> cut = {102, 9, 0, 0, 0, 0, 0, 0, 0, 1, 50, 0, 'a', 'b'};
  size = cut.size();
  // The body length of 9 is true here; only the inner length of 50 is false, with two characters
  // left. That gives -2, whereas a complete text over its limit gives -3.
  EXPECT_EQ(CodecOpenReply(kModeUnpack, cut.data(), &size, &back), -2);
  // A frame body shorter than its fixed fields.
  std::vector<uint8_t> shortFrame = {109, 3, 0, 0, 0, 1, 2, 3};
  FrameMsg f;
  size = shortFrame.size();
  // Three body bytes cannot hold the 12 of sequence number and word, and any negative result will
  // do.
  EXPECT_LT(CodecFrame(kModeUnpack, kFrame, shortFrame.data(), &size, &f), 0);
  // The byte cursor moves nothing when it fails.
  uint8_t two[2] = {1, 2};
  ByteCursor c(two, 2);
  uint32_t v = 0;
  EXPECT_LT(c.get32(&v), 0);
  EXPECT_EQ(c.pos(), 0u);
}

TEST(Protocol, PeekTellsVariableLengths) {
  std::string h = PackStreamHeader(std::string(300, 'h'));
  StreamHeaderMsg m;
  size_t size = h.size();
  ASSERT_EQ(CodecStreamHeader(kModePeek, reinterpret_cast<uint8_t*>(&h[0]), &size, &m), 0);
  // A length of 300 needs both length bytes, 2C 01, so a decoder reading only the low one would
  // give 44.
  EXPECT_EQ(m.length, 300);
  uint8_t p[7] = {1, 2, 3, 4, 5, 6, 7};
  std::string f = PackFrame(kFrame, 9, 40, p, 7);
  FrameMsg fm;
  size = f.size();
  ASSERT_EQ(CodecFrame(kModePeek, kFrame, reinterpret_cast<uint8_t*>(&f[0]), &size, &fm), 0);
  // The payload length comes from the body: 19 bytes less the 12 fixed ones.
  EXPECT_EQ(fm.length, 7u);
  EXPECT_EQ(fm.seq, 9u);
}

TEST(Framing, SplitAndMergedReads) {
  std::string a = PackKeepAliveReply();
  std::string b = PackStreamHeader("\x01xyz");
  std::string all = a + b;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(all.data());
  size_t len = 0;
  // Every split point: nothing until the first message is whole.
  for (size_t fill = 0; fill < a.size(); ++fill)
    EXPECT_EQ(ScanMessage(p, fill, kDataBufferSize, kDataBufferSize, &len), 0) << fill;
  ASSERT_EQ(ScanMessage(p, all.size(), kDataBufferSize, kDataBufferSize, &len), 1);
  EXPECT_EQ(len, a.size());
  // The second message lacks its last byte, so it must not be reported yet.
  EXPECT_EQ(ScanMessage(p + len, all.size() - len - 1, kDataBufferSize, kDataBufferSize, &len), 0);
  // The offset is taken from a.size() because the calls share len as their output.
  ASSERT_EQ(ScanMessage(p + a.size(), b.size(), kDataBufferSize, kDataBufferSize, &len), 1);
  EXPECT_EQ(len, b.size());
}

TEST(Framing, BodyLimitsClose) {
  // Builds only the five head bytes, so the results below depend on the announced length and not
  // on any body.
  auto head = [](uint32_t body) {
    return std::vector<uint8_t>{109, static_cast<uint8_t>(body), static_cast<uint8_t>(body >> 8),
                                static_cast<uint8_t>(body >> 16), static_cast<uint8_t>(body >> 24)};
  };
  size_t len = 0;
  // The capacity gets five extra bytes so that a body exactly at the limit also fits with its
  // head; 0 means wait for the rest.
  EXPECT_EQ(ScanMessage(head(204800).data(), 5, kCandidateBufferSize, kCandidateBufferSize + 5, &len), 0);
  EXPECT_EQ(ScanMessage(head(204801).data(), 5, kCandidateBufferSize, kCandidateBufferSize, &len), -1);
  EXPECT_EQ(ScanMessage(head(512001).data(), 5, kDataBufferSize, kDataBufferSize, &len), -1);
  // A body within the limit that can never fit in the buffer with its head.
  EXPECT_EQ(ScanMessage(head(511996).data(), 5, kDataBufferSize, kDataBufferSize, &len), -1);
  // 511995 and the five head bytes make 512000, which still fits. One byte more has to be refused
  // at once, since waiting for a message that cannot fit would never end.
  EXPECT_EQ(ScanMessage(head(511995).data(), 5, kDataBufferSize, kDataBufferSize, &len), 0);
}
