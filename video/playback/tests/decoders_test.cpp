/*
 * Checks the decoders that CreateDecoder picks by codec number, called directly without a stream
 * or a player. The audio cases look at the bytes that come out and at the logged error when a
 * block is refused. The video cases decode whole clips, keep the pictures, and compare their
 * hashes with reference files made beforehand. Allocator's live block count ties these together:
 * kept pictures must not raise it, writable copies do, and freeing those brings it back.
 */
#include <memory>

#include "allocator.h"
#include "core_fixture.h"
#include "decoders.h"
#include "video.h"
#include "md5util.h"
#include "testutil.h"

using namespace QBSDKP;

namespace {

class Decoders : public EngineTest {};

TEST_F(Decoders, FactoryChoosesTheClassByCode) {
  EXPECT_TRUE(std::dynamic_pointer_cast<H264VideoDecoder>(CreateDecoder(1, 0, 0, 40)));
  EXPECT_TRUE(std::dynamic_pointer_cast<H265VideoDecoder>(CreateDecoder(2, 320, 240, 40)));
  EXPECT_TRUE(std::dynamic_pointer_cast<PCMAudioDecoder>(CreateDecoder(129, 8192, 1, 8000)));
  // Four codes share one class, but two of them have a law to decode with: 131 and 132 log G711A
  // and G711U, while 130 and 133 are still constructed and log an error.
  for (int c = 130; c <= 133; ++c)
    EXPECT_TRUE(std::dynamic_pointer_cast<QADAudioDecoder>(CreateDecoder(c, 8192, 1, 8000)));
  // An unknown code gives an empty pointer.
  EXPECT_FALSE(CreateDecoder(3, 0, 0, 0));
  EXPECT_FALSE(CreateDecoder(0, 0, 0, 0));
  EXPECT_EQ(log.count("H264"), 1);
  EXPECT_EQ(log.count("H265"), 1);
  EXPECT_EQ(log.count("pcm"), 1);
  EXPECT_EQ(log.count("QADAudioDecoder CodecID G711A"), 1);
  EXPECT_EQ(log.count("QADAudioDecoder CodecID G711U"), 1);
  EXPECT_EQ(log.count("QADAudioDecoder Constructor error nCodec == -1"), 2);
}

TEST_F(Decoders, G711FamilyWithoutLawFailsEveryBlock) {
  for (int c : {130, 133}) {
    QADAudioDecoder d(c);
    AudioFrame out;
    uint8_t in[4] = {1, 2, 3, 4};
    EXPECT_FALSE(d.DecodeFrame(out, in, 4));
  }
  EXPECT_EQ(log.count("QADAudioDecoder decoder error1"), 2);
}

TEST_F(Decoders, G711BlockDoublesIntoPcm) {
  QADAudioDecoder d(132);
  AudioFrame out;
  uint8_t in[320];
  // The cast wraps after 255, so the block runs through every possible input byte.
  for (int i = 0; i < 320; ++i) in[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(d.DecodeFrame(out, in, 320));
  // Each one-byte code becomes a 16-bit sample, so 320 bytes give 640.
  EXPECT_EQ(out.size, 640);
  // mu-law 0xff is silence, 0x00 the most negative step.
  EXPECT_EQ(out.data[0], 0x84);
  // Code 0x00 decodes to -32124, which is 0x8284, stored low byte first.
  EXPECT_EQ(out.data[1], 0x82);
  // The decoded block belongs to the caller, who has to give it back to the tracked allocator.
  QBSDKP_FREE(out.data);
  EXPECT_FALSE(d.DecodeFrame(out, in, 0));
  EXPECT_EQ(log.count("QADAudioDecoder decoder error2"), 1);
}

TEST_F(Decoders, PcmIsCopiedThrough) {
  PCMAudioDecoder d;
  AudioFrame out;
  ASSERT_TRUE(d.DecodeFrame(out, reinterpret_cast<const uint8_t*>("abcd"), 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), 4), "abcd");
  QBSDKP_FREE(out.data);
  EXPECT_FALSE(d.DecodeFrame(out, nullptr, 4));
  EXPECT_EQ(log.count("PCMAudioDecoder decoder error"), 1);
}

struct Clip {
  const char* file;
  int codec;
};
class DecodeFrameMatchesFfmpeg : public EngineTest, public ::testing::WithParamInterface<Clip> {};

// Pictures keep the decoder's planes by reference: no tracked buffer, and
// each stays whole while later ones are decoded.
TEST_P(DecodeFrameMatchesFfmpeg, KeptPicturesWithFfmpegsHash) {
  const Clip c = GetParam();
  // The size is passed as 0 x 0, so the width and height used below must come from the stream
  // itself.
  auto dec = std::dynamic_pointer_cast<VideoDecoder>(CreateDecoder(c.codec, 0, 0, 40));
  ASSERT_TRUE(dec);
  auto aus = annexb::accessUnits(annexb::readFile(testutil::fixture(c.file)), c.codec == 2);
  auto expected = annexb::framemd5(testutil::fixture(std::string(c.file) + ".framemd5"));
  ASSERT_EQ(aus.size(), expected.size());
  const size_t live = Allocator::Instance().LiveBlocks();
  std::vector<VideoFrame> pics;
  for (size_t i = 0; i < aus.size(); ++i) {
    VideoFrame pic;
    // Every access unit has to yield its picture at once; a decoder that held pictures back would
    // fail here.
    ASSERT_TRUE(dec->DecodeFrame(pic, aus[i].data(), static_cast<int>(aus[i].size())));
    EXPECT_EQ(pic.format, 3);
    EXPECT_NE(pic.kept, nullptr);
    EXPECT_EQ(pic.strides[1] * 2, pic.strides[0]);
    // In 4:2:0 the two chroma planes add half the luma size: a stride of 320 and a height of 240
    // give 76800 + 2 * 19200 = 115200.
    EXPECT_EQ(pic.sizes[0] + 2 * pic.sizes[1], pic.strides[0] * pic.height * 3 / 2);
    EXPECT_EQ(pic.planes[3], nullptr);
    pics.push_back(pic);
  }
  EXPECT_EQ(Allocator::Instance().LiveBlocks(), live);
  // Hashing starts after the last access unit is decoded, so a kept picture whose planes had been
  // reused would show a wrong hash.
  for (size_t i = 0; i < pics.size(); ++i) {
    const uint8_t* planes[3] = {pics[i].planes[0], pics[i].planes[1], pics[i].planes[2]};
    EXPECT_EQ(md5Yuv420(planes, pics[i].strides, pics[i].width, pics[i].height), expected[i]) << i;
    // A writable copy holds the same picture in one tracked buffer.
    ASSERT_TRUE(Video::MakeWritable(pics[i]));
    // The copy has let go of the decoder's planes, and its own lie one behind the other in a
    // single buffer.
    EXPECT_EQ(pics[i].kept, nullptr);
    EXPECT_EQ(pics[i].planes[1], pics[i].planes[0] + pics[i].sizes[0]);
    const uint8_t* copied[3] = {pics[i].planes[0], pics[i].planes[1], pics[i].planes[2]};
    EXPECT_EQ(md5Yuv420(copied, pics[i].strides, pics[i].width, pics[i].height), expected[i]) << i;
    Video::FreePicture(pics[i]);
  }
  // Each copy was one tracked buffer, and FreePicture must have returned them all.
  EXPECT_EQ(Allocator::Instance().LiveBlocks(), live);
  VideoFrame pic;
  EXPECT_FALSE(dec->DecodeFrame(pic, nullptr, 10));
  EXPECT_FALSE(dec->DecodeFrame(pic, aus[0].data(), 0));
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodeFrameMatchesFfmpeg,
                         ::testing::Values(Clip{"h264_352x288_slices.h264", 1},
                                           Clip{"h264_98x66.h264", 1},
                                           Clip{"h265_416x240_slices.h265", 2},
                                           Clip{"h265_320x240.h265", 2}),
                         [](const auto& i) {
                           // Test names may hold only letters, digits and underscores, so
                           // "h264_98x66.h264" becomes "h264_98x66_h264".
                           std::string n = i.param.file;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
