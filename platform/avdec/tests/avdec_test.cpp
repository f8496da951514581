/*
 * Runs the decoder over fixture streams and compares its output with reference files made by
 * ffmpeg. Video fixtures are read whole, cut into access units and decoded one unit at a time, and
 * the MD5 of each picture is matched in order against the framemd5 list. Other tests cover 4:4:4
 * conversion, damaged input, the lifetime of kept pictures and G.711 audio. Fixtures come from the
 * folder in VK_AVDEC_FIXTURES, or from the working directory when that is not set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "annexb.h"
#include "md5util.h"
#include "vkavdec/avdec.h"

namespace {

std::string fixture(const std::string& name) {
  const char* dir = std::getenv("VK_AVDEC_FIXTURES");
  return std::string(dir ? dir : ".") + "/" + name;
}

// One parameter set: the stream's file name, also the stem of its .framemd5 reference, with the
// codec and the picture size the decoder must report.
struct Clip {
  const char* file;
  vkavdec::VideoCodec codec;
  int width, height;
};

class DecodeMatchesFfmpeg : public ::testing::TestWithParam<Clip> {};

// Collects one hash per access unit and compares the whole lists at the end, so a picture that is
// wrong, missing or out of order fails the test.
TEST_P(DecodeMatchesFfmpeg, EveryPictureHasFfmpegsHash) {
  const Clip c = GetParam();
  auto stream = annexb::readFile(fixture(c.file));
  ASSERT_FALSE(stream.empty()) << c.file;
  auto expected = annexb::framemd5(fixture(std::string(c.file) + ".framemd5"));
  ASSERT_FALSE(expected.empty());
  std::unique_ptr<vkavdec::VideoDecoder> dec(vkavdec::VideoDecoder::open(c.codec));
  ASSERT_TRUE(dec);
  auto aus = annexb::accessUnits(stream, c.codec == vkavdec::VideoCodec::H265);
  // The reference has one line per picture, so equal counts show that the stream was cut at
  // picture borders before any hash is compared.
  ASSERT_EQ(aus.size(), expected.size());
  std::vector<std::string> got;
  for (auto& au : aus) {
    vkavdec::Picture pic;
    int rc = dec->decode(au.data(), static_cast<int>(au.size()), pic);
    // Streams without reordering: one picture for every access unit, at once.
    ASSERT_EQ(rc, 1) << "access unit " << got.size();
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(pic.height, c.height);
    // Strides may exceed the picture width, but the chroma strides must be exactly half the luma
    // stride.
    EXPECT_EQ(pic.stride[1] * 2, pic.stride[0]);
    EXPECT_EQ(pic.stride[2], pic.stride[1]);
    got.push_back(md5Yuv420(pic.plane, pic.stride, pic.width, pic.height));
  }
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, DecodeMatchesFfmpeg,
    ::testing::Values(Clip{"h264_320x240.h264", vkavdec::VideoCodec::H264, 320, 240},
                      Clip{"h264_352x288_slices.h264", vkavdec::VideoCodec::H264, 352, 288},
                      Clip{"h264_1280x720.h264", vkavdec::VideoCodec::H264, 1280, 720},
                      Clip{"h264_98x66.h264", vkavdec::VideoCodec::H264, 98, 66},
                      Clip{"h265_320x240.h265", vkavdec::VideoCodec::H265, 320, 240},
                      Clip{"h265_416x240_slices.h265", vkavdec::VideoCodec::H265, 416, 240},
                      Clip{"h265_1280x720.h265", vkavdec::VideoCodec::H265, 1280, 720}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in parameter names, so
      // "h264_98x66.h264" becomes "h264_98x66_h264".
      std::string n = info.param.file;
      for (auto& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Checks one pixel at the picture's centre: luma column 80, row 60 corresponds to chroma column
// 40, row 30, since 4:2:0 halves both directions. The tolerance of 4 leaves room for rounding and
// coding loss.
TEST(AvDec, Yuv444StreamIsConvertedTo420) {
  auto stream = annexb::readFile(fixture("h264_444_160x120.h264"));
  std::unique_ptr<vkavdec::VideoDecoder> dec(vkavdec::VideoDecoder::open(vkavdec::VideoCodec::H264));
  auto aus = annexb::accessUnits(stream, false);
  ASSERT_FALSE(aus.empty());
  vkavdec::Picture pic;
  ASSERT_EQ(dec->decode(aus[0].data(), static_cast<int>(aus[0].size()), pic), 1);
  EXPECT_EQ(pic.width, 160);
  EXPECT_EQ(pic.height, 120);
  EXPECT_EQ(pic.stride[1] * 2, pic.stride[0]);
  // 0x3060a0 in BT.601 limited range: Y about 92, U about 163, V about 102.
  EXPECT_NEAR(pic.plane[0][60 * pic.stride[0] + 80], 92, 4);
  EXPECT_NEAR(pic.plane[1][30 * pic.stride[1] + 40], 163, 4);
  EXPECT_NEAR(pic.plane[2][30 * pic.stride[2] + 40], 102, 4);
}

TEST(AvDec, GarbageAndTruncatedUnitsDoNotCrash) {
  std::unique_ptr<vkavdec::VideoDecoder> dec(vkavdec::VideoDecoder::open(vkavdec::VideoCodec::H264));
  vkavdec::Picture pic;
  // Null data with a length, and a valid pointer with length 0, must both be refused with -1.
  EXPECT_EQ(dec->decode(nullptr, 10, pic), -1);
  uint8_t zero = 0;
  EXPECT_EQ(dec->decode(&zero, 0, pic), -1);
  std::vector<uint8_t> junk(4096);
  // A fixed formula instead of random bytes keeps every run the same.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
  // A start code followed by 0x65, whose low five bits are 5, makes the junk look like a key-frame
  // slice, so it gets past the search for a unit.
  junk[0] = 0; junk[1] = 0; junk[2] = 0; junk[3] = 1; junk[4] = 0x65;
  // The result is ignored on purpose, here and for the cut units below: an error or a picture are
  // both acceptable, a crash is not.
  dec->decode(junk.data(), static_cast<int>(junk.size()), pic);
  auto aus = annexb::accessUnits(annexb::readFile(fixture("h264_320x240.h264")), false);
  for (auto& au : aus) dec->decode(au.data(), static_cast<int>(au.size() / 3), pic);
  // The decoder recovers at the next complete key frame.
  EXPECT_EQ(dec->decode(aus[0].data(), static_cast<int>(aus[0].size()), pic), 1);
}

// Kept pictures stay whole while the decoder goes on and after it closes,
// both libavcodec's own planes (kept by reference) and converted ones.
TEST_P(DecodeMatchesFfmpeg, KeptPicturesOutliveLaterDecodesAndTheDecoder) {
  const Clip c = GetParam();
  auto stream = annexb::readFile(fixture(c.file));
  auto expected = annexb::framemd5(fixture(std::string(c.file) + ".framemd5"));
  auto aus = annexb::accessUnits(stream, c.codec == vkavdec::VideoCodec::H265);
  ASSERT_EQ(aus.size(), expected.size());
  // Each handle is stored beside the picture description whose plane pointers it keeps alive.
  std::vector<std::pair<vkavdec::KeptPicture*, vkavdec::Picture>> kept;
  {
    // The decoder belongs to this inner block, so it is destroyed before the first kept picture is
    // hashed.
    std::unique_ptr<vkavdec::VideoDecoder> dec(vkavdec::VideoDecoder::open(c.codec));
    ASSERT_TRUE(dec);
    EXPECT_EQ(dec->keep(), nullptr);  // nothing decoded yet
    for (auto& au : aus) {
      vkavdec::Picture pic;
      ASSERT_EQ(dec->decode(au.data(), static_cast<int>(au.size()), pic), 1);
      vkavdec::KeptPicture* k = dec->keep();
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(dec->keep(), nullptr);  // one picture is kept once
      kept.emplace_back(k, pic);
    }
  }
  // Hashing waits until all decoding is over; a plane that was reused or freed in the meantime
  // would no longer give the expected hash.
  std::vector<std::string> got;
  for (auto& k : kept) {
    got.push_back(md5Yuv420(k.second.plane, k.second.stride, k.second.width, k.second.height));
    // The planes may be read only until this call, so it follows the hash. It is static and needs
    // no living decoder.
    vkavdec::VideoDecoder::release(k.first);
  }
  EXPECT_EQ(got, expected);
}

// Converted 4:4:4 output is the case where a decoder could reuse its own buffer, so the first
// picture is hashed before and after a second conversion.
TEST(AvDec, KeptConvertedPictureSurvivesTheNextConversion) {
  auto aus = annexb::accessUnits(annexb::readFile(fixture("h264_444_160x120.h264")), false);
  ASSERT_GE(aus.size(), 2u);
  std::unique_ptr<vkavdec::VideoDecoder> dec(vkavdec::VideoDecoder::open(vkavdec::VideoCodec::H264));
  vkavdec::Picture first, second;
  ASSERT_EQ(dec->decode(aus[0].data(), static_cast<int>(aus[0].size()), first), 1);
  vkavdec::KeptPicture* k = dec->keep();
  ASSERT_NE(k, nullptr);
  const std::string before = md5Yuv420(first.plane, first.stride, first.width, first.height);
  ASSERT_EQ(dec->decode(aus[1].data(), static_cast<int>(aus[1].size()), second), 1);
  // Different addresses show that the second conversion was given memory of its own while the
  // first picture was held.
  EXPECT_NE(first.plane[0], second.plane[0]);
  EXPECT_EQ(md5Yuv420(first.plane, first.stride, first.width, first.height), before);
  vkavdec::VideoDecoder::release(k);
  // Releasing null must be accepted as well.
  vkavdec::VideoDecoder::release(nullptr);
}

// One parameter set: the encoded file, also the stem of its .s16 reference, and the law to decode
// it with.
struct Law {
  const char* file;
  vkavdec::G711Law law;
};
class G711MatchesFfmpeg : public ::testing::TestWithParam<Law> {};

// Each code byte expands to one 16-bit sample, so the output has twice the input's length, and
// decodeG711 must return that length in bytes. Comparing raw bytes checks the byte order too.
TEST_P(G711MatchesFfmpeg, SameSamples) {
  auto in = annexb::readFile(fixture(GetParam().file));
  auto ref = annexb::readFile(fixture(std::string(GetParam().file) + ".s16"));
  ASSERT_EQ(in.size() * 2, ref.size());
  std::vector<uint8_t> out(in.size() * 2);
  ASSERT_EQ(vkavdec::decodeG711(GetParam().law, in.data(), static_cast<int>(in.size()), out.data()),
            static_cast<int>(out.size()));
  EXPECT_EQ(out, ref);
}
INSTANTIATE_TEST_SUITE_P(Laws, G711MatchesFfmpeg,
                         ::testing::Values(Law{"sine.alaw", vkavdec::G711Law::A},
                                           Law{"sine.mulaw", vkavdec::G711Law::Mu}));

// Pins codes at both ends of the range: mu-law reaches exact zero at 0xff, while the smallest
// positive A-law step, 0xd5, decodes to 8. 0x00 and 0x2a are the most negative codes of their
// laws.
TEST(G711, KnownCodes) {
  EXPECT_EQ(vkavdec::g711ToLinear(vkavdec::G711Law::Mu, 0xff), 0);
  EXPECT_EQ(vkavdec::g711ToLinear(vkavdec::G711Law::Mu, 0x00), -32124);
  EXPECT_EQ(vkavdec::g711ToLinear(vkavdec::G711Law::A, 0xd5), 8);
  EXPECT_EQ(vkavdec::g711ToLinear(vkavdec::G711Law::A, 0x2a), -32256);
}

}  // namespace
