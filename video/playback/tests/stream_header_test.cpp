/*
 * Checks the 96-byte stream header from three sides: the defaults against a hand-written image,
 * chosen field values against their byte offsets, and the inputs the reader must refuse. The write
 * tests start from StreamHeader_Init, so a field that a test leaves alone keeps its default. The
 * image is also the known good input of the refusal test, so a change of the wire layout has to be
 * made in the array too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QBSDKP/qbsdkp.h"

namespace {

// The default header, written out byte by byte from the wire layout.
const uint8_t kDefaultHeader[96] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0..15 reserved
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 16..31 reserved
    'Q', 'F', 'H',                                   // 32 magic
    1, 4, 0,                                         // 35 format bytes, reserved
    0x01, 0x00,                                      // 38 video codec H.264
    0x01, 0x00,                                      // 40 has audio
    0x00, 0x00,                                      // 42 reserved
    0x00, 0x05,                                      // 44 width 1280
    0xd0, 0x02,                                      // 46 height 720
    0x19, 0x00,                                      // 48 fps numerator 25
    0x01, 0x00,                                      // 50 fps denominator 1
    0x03, 0x00,                                      // 52 audio codec mu-law
    0x40, 0x1f,                                      // 54 8000 Hz
    0x01, 0x00,                                      // 56 mono
    0x10, 0x00,                                      // 58 16 bits
    0, 0, 0, 0,                                      // 60 frame count
    3, 0, 0, 0,                                      // 64 format word
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // 68..81 reserved
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};       // 82..95 reserved

TEST(StreamHeader, DefaultsMatchGoldenBytes) {
  StreamHeader h;
  StreamHeader_Init(&h);
  uint8_t out[96];
  StreamHeader_Write(&h, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 96), std::vector<uint8_t>(kDefaultHeader, kDefaultHeader + 96));
}

TEST(StreamHeader, FieldsLandAtTheirOffsetsLittleEndian) {
  StreamHeader h;
  StreamHeader_Init(&h);
  h.videoCodec = 2;
  h.width = 0x1234;
  h.height = 0xabcd;
  // 30000 is 0x7530 and 1001 is 0x03e9, so the low bytes 0x30 and 0xe9 must come first. Values
  // whose two bytes differ are what expose a swapped order.
  h.fpsNum = 30000;
  h.fpsDen = 1001;
  h.frameCount = 0x01020304;
  uint8_t out[96];
  StreamHeader_Write(&h, out);
  EXPECT_EQ(out[38], 2);
  EXPECT_EQ(out[44], 0x34);
  EXPECT_EQ(out[45], 0x12);
  EXPECT_EQ(out[46], 0xcd);
  EXPECT_EQ(out[47], 0xab);
  EXPECT_EQ(out[48], 0x30);
  EXPECT_EQ(out[49], 0x75);
  EXPECT_EQ(out[50], 0xe9);
  EXPECT_EQ(out[51], 0x03);
  EXPECT_EQ(out[60], 4);
  EXPECT_EQ(out[63], 1);
  StreamHeader back;
  // Ends the test on failure, since comparing the fields after a refused read would prove nothing.
  ASSERT_EQ(StreamHeader_Read(out, 96, &back), 0);
  EXPECT_EQ(back.videoCodec, 2);
  EXPECT_EQ(back.width, 0x1234);
  EXPECT_EQ(back.height, 0xabcd);
  EXPECT_EQ(back.fpsNum, 30000);
  EXPECT_EQ(back.fpsDen, 1001);
  EXPECT_EQ(back.frameCount, 0x01020304u);
  // Not set in this test, so it shows a default from Init surviving the round trip.
  EXPECT_EQ(back.formatWord, 3);
}

TEST(StreamHeader, ReadRefusesShortNullAndWrongMagic) {
  StreamHeader h;
  EXPECT_EQ(StreamHeader_Read(kDefaultHeader, 95, &h), -1);
  EXPECT_EQ(StreamHeader_Read(nullptr, 96, &h), -1);
  uint8_t bad[96];
  memcpy(bad, kDefaultHeader, 96);
  // Changes only the last of the three magic bytes, which catches a reader that compares fewer.
  bad[34] = 'X';
  EXPECT_EQ(StreamHeader_Read(bad, 96, &h), -1);
  // The length is a minimum: 95 is refused, more than 96 is accepted.
  EXPECT_EQ(StreamHeader_Read(kDefaultHeader, 200, &h), 0);
}

}  // namespace
