// Stream-key exchange and frame-head decryption, checked against OpenSSL's
// own AES-256-CBC.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>

#include "rsa_verify.h"

using namespace mvp;

namespace {

// Bytes run from 0xA0 to 0xBF, the same 32 values the Settings test spells out as hex. Each call
// rewrites the static array with identical values, so pointers from earlier calls stay good.
const uint8_t* K() {
  static uint8_t k[32];
  for (int i = 0; i < 32; ++i) k[i] = static_cast<uint8_t>(0xA0 + i);
  return k;
}
// Multiples of 7 from 0x00 to 0x69 (15 * 7 = 105), matching the iv text in the Settings test.
const uint8_t* IV() {
  static uint8_t v[16];
  for (int i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

// Reference: OpenSSL's EVP with padding off over n bytes.
std::vector<uint8_t> RefEncrypt(const std::vector<uint8_t>& plain, int n) {
  // Starting from a copy leaves the bytes after n in plain form, which models a frame whose head
  // alone is encrypted.
  std::vector<uint8_t> out = plain;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, K(), IV());
  EVP_CIPHER_CTX_set_padding(c, 0);
  int len = 0;
  // n has to be a multiple of 16: a partial block would stay inside the context, as no final call
  // follows. For whole blocks this one update writes everything.
  EVP_EncryptUpdate(c, out.data(), &len, plain.data(), n);
  EVP_CIPHER_CTX_free(c);
  return out;
}

std::vector<uint8_t> Plain(int n) {
  std::vector<uint8_t> p(n);
  // 13 is odd, so values don't repeat within 256 bytes (1, 14, 27, ...), and a block written to
  // the wrong place shows up in a comparison.
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 13 + 1);
  return p;
}

TEST(Rsa, KeyPairPemAndOaepRoundTrip) {
  ASSERT_EQ(RsaGenerateKey(), 0);
  ASSERT_EQ(RsaGenerateKey(), 0);  // made once
  std::string pem = RsaPublicKeyPem();
  EXPECT_EQ(pem.rfind("-----BEGIN RSA PUBLIC KEY-----\n", 0), 0u);
  EXPECT_NE(pem.find("-----END RSA PUBLIC KEY-----"), std::string::npos);
  EXPECT_EQ(pem, RsaPublicKeyPem());
  const char msg[] = "{\"encrypted_key\":\"00\",\"iv\":\"11\"}";
  uint8_t enc[256];
  int cap = sizeof enc;
  // The length leaves out the terminating NUL, so the decrypted bytes can be compared with msg as
  // a string. cap goes in as the buffer's capacity and comes back as the length written.
  ASSERT_EQ(RsaPublicEncryptForTest(reinterpret_cast<const uint8_t*>(msg), sizeof msg - 1, enc,
                                    &cap),
            0);
  EXPECT_EQ(cap, 256);
  uint8_t dec[512];
  int dcap = sizeof dec;
  ASSERT_EQ(RsaPrivateDecrypt(enc, cap, dec, &dcap), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dec), dcap), msg);
  // A tampered message and a too-small output are refused, not overrun.
  enc[10] ^= 1;
  // The earlier success left the message length in dcap, so the full capacity must be restored
  // before the next call.
  dcap = sizeof dec;
  EXPECT_EQ(RsaPrivateDecrypt(enc, cap, dec, &dcap), -1);
  // Flipping the same bit back makes the ciphertext valid again, so the next refusal comes from
  // the 4-byte buffer, too small for the 32-byte message.
  enc[10] ^= 1;
  uint8_t small[4];
  int scap = sizeof small;
  EXPECT_EQ(RsaPrivateDecrypt(enc, cap, small, &scap), -1);
  EXPECT_EQ(RsaPrivateDecrypt(nullptr, 0, dec, &dcap), -1);
}

TEST(Settings, DefaultsWhenLengthsAreMissing) {
  MediaDecryptSettings s;
  // A value that is neither the default nor in the text shows that parsing overwrites the field
  // with 128 instead of leaving it alone.
  s.iframe_len = 1;
  const char* text =
      "{\"encrypt_enable\":1,\"encrypted_key\":\"A0A1a2a3a4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8"
      "B9BABBBCBDBEBF\",\"iv\":\"00070e151c232a31383f464d545b6269\"}";
  ASSERT_EQ(ParseDecryptConfig(text, &s), 0);
  EXPECT_EQ(s.encrypt_enable, 1);
  EXPECT_EQ(s.iframe_len, 128);
  EXPECT_EQ(s.pframe_len, 0);
  EXPECT_EQ(s.aframe_len, -1);
  EXPECT_EQ(memcmp(s.key, K(), 32), 0);  // all 64 digits, either case
  EXPECT_EQ(memcmp(s.iv, IV(), 16), 0);
}

TEST(Settings, NumbersWithOrWithoutSpacesAndQuotedNotANumber) {
  MediaDecryptSettings s;
  ASSERT_EQ(ParseDecryptConfig("{\"encrypted_key\":\"ab\",\"iv\":\"cd\",\"iframe_len\": 64,"
                               "\"pframe_len\":32,\"aframe_len\":\"16\",\"encrypt_enable\":1}",
                               &s),
            0);
  EXPECT_EQ(s.iframe_len, 64);
  EXPECT_EQ(s.pframe_len, 32);
  // A name that is present but unreadable as a number gives 0, not the default of -1. The
  // difference matters: as a head length, 0 decrypts nothing while -1 covers the whole frame.
  EXPECT_EQ(s.aframe_len, 0);  // atoi of a quotation mark
  EXPECT_EQ(s.key[0], 0xAB);
  EXPECT_EQ(s.key[1], 0);  // a short text leaves the rest zero
}

TEST(Settings, MissingKeyOrIvLeavesPreviousSettings) {
  MediaDecryptSettings s;
  // An arbitrary marker: if any failing call below stored its result, the 5 would be gone.
  s.encrypt_enable = 5;
  EXPECT_EQ(ParseDecryptConfig("{\"iv\":\"00\"}", &s), -1);
  EXPECT_EQ(ParseDecryptConfig("{\"encrypted_key\":\"00\"}", &s), -1);
  EXPECT_EQ(ParseDecryptConfig("{\"encrypted_key\":\"00\",\"iv\":\"00", &s), -1);  // unclosed
  EXPECT_EQ(ParseDecryptConfig(nullptr, &s), -1);
  EXPECT_EQ(ParseDecryptConfig("x", nullptr), -1);
  EXPECT_EQ(s.encrypt_enable, 5);
  // A key of more than 64 digits does not fit its field.
  std::string longKey = "{\"encrypted_key\":\"" + std::string(66, 'a') + "\",\"iv\":\"00\"}";
  EXPECT_EQ(ParseDecryptConfig(longKey.c_str(), &s), -1);
}

TEST(GetValueStr, NeverStepsPastTheText) {
  char out[8];
  EXPECT_EQ(__get_value_str("\"iv", "iv", out, sizeof out), nullptr);  // name at the very end
  EXPECT_EQ(__get_value_str("iv", "iv", out, sizeof out), nullptr);
  // Eight characters plus the terminator need nine bytes and out has eight; the seven characters
  // in the next check just fit.
  EXPECT_EQ(__get_value_str("\"iv\":\"12345678\"", "iv", out, sizeof out), nullptr);  // no room for the end
  EXPECT_STREQ(__get_value_str("\"iv\":\"1234567\"", "iv", out, sizeof out), "1234567");
  EXPECT_EQ(__get_value_int("x", "iv", 9), 9);
  // The name is found but no value follows, so the caller's default of 9 comes back, as it does
  // for an absent name.
  EXPECT_EQ(__get_value_int("\"iv\"", "iv", 9), 9);
}

// frame is the frame's length in bytes, setting the configured head length, and decrypted the
// number of leading bytes expected to change.
struct HeadCase {
  const char* name;
  int frame, setting, decrypted;
};

class FrameHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(FrameHead, DecryptsWholeBlocksOfTheHeadOnly) {
  const HeadCase& c = GetParam();
  std::vector<uint8_t> plain = Plain(c.frame);
  std::vector<uint8_t> frame = RefEncrypt(plain, c.decrypted);
  std::vector<uint8_t> received = frame;
  uint8_t iv[16];
  memcpy(iv, IV(), 16);
  // Input and output are the same buffer, so this also covers decrypting in place. The result is 0
  // even when no block is decrypted.
  EXPECT_EQ(DecryptFrameHead(frame.data(), c.frame, frame.data(), K(), iv, c.setting), 0);
  EXPECT_EQ(memcmp(iv, IV(), 16), 0);  // the caller's iv is unchanged
  for (int i = 0; i < c.frame; ++i) {
    if (i < c.decrypted)
      ASSERT_EQ(frame[i], plain[i]) << "byte " << i;
    else
      ASSERT_EQ(frame[i], received[i]) << "byte " << i;  // as received
  }
}

// A setting of -1 means the whole frame; otherwise the head is the smaller of setting and frame.
// Either is rounded down to 16-byte blocks: 100 gives 96, 40 gives 32, 10 gives 0. Other negative
// settings decrypt nothing.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FrameHead,
    ::testing::Values(HeadCase{"audioWhole", 100, -1, 96}, HeadCase{"keyLongerThanFrame", 100, 128, 96},
                      HeadCase{"exactHead", 100, 32, 32}, HeadCase{"partialBlock", 100, 40, 32},
                      HeadCase{"none", 100, 0, 0}, HeadCase{"otherNegative", 100, -5, 0},
                      HeadCase{"shorterThanBlock", 10, -1, 0}, HeadCase{"exactFrame", 64, 64, 64}),
    [](const ::testing::TestParamInfo<HeadCase>& i) { return std::string(i.param.name); });

TEST(Aes, EncryptDecryptRoundTripAndNullRefused) {
  std::vector<uint8_t> p = Plain(160), c(160), back(160);
  EXPECT_EQ(AesCbcEncrypt(p.data(), c.data(), 160, K(), IV()), 1);
  // Comparing with the reference matters because a mistake shared by both directions would still
  // survive the round trip.
  EXPECT_EQ(c, RefEncrypt(p, 160));
  EXPECT_EQ(AesCbcDecrypt(c.data(), back.data(), 160, K(), IV()), 0);
  EXPECT_EQ(back, p);
  EXPECT_EQ(AesCbcDecrypt(nullptr, back.data(), 16, K(), IV()), -1);
  EXPECT_EQ(AesCbcDecrypt(c.data(), back.data(), 16, nullptr, IV()), -1);
  // The two directions report differently: encryption returns 1 on success and 0 on refusal,
  // decryption 0 and -1.
  EXPECT_EQ(AesCbcEncrypt(p.data(), c.data(), 16, K(), nullptr), 0);
}

TEST(Hex, PairsHighDigitFirstBoundedByCount) {
  // The 9s mark untouched bytes, so a write beyond the expected output is visible.
  uint8_t out[4] = {9, 9, 9, 9};
  HexToBytes("0aFf1", out, 3);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 9);  // the lone digit makes no byte
  // The count limits output bytes, not digits: of four available pairs only 0x11 and 0x22 are
  // written.
  HexToBytes("11223344", out, 2);
  EXPECT_EQ(out[1], 0x22);
  EXPECT_EQ(out[2], 9);
}

}  // namespace
