// The RTSP client's stream shaping: start codes, key frames and parameter
// sets, G.711 blocks with the rest carried, frame rates, redacted addresses.
#include <gtest/gtest.h>

#include "rtsp_frames.h"

using namespace rtspc;
using Bytes = std::vector<uint8_t>;

struct AnnexBCase {
  const char* name;
  Bytes in;
  Bytes out;
};

class AnnexB4 : public ::testing::TestWithParam<AnnexBCase> {};

TEST_P(AnnexB4, RewritesWithFourByteStartCodes) {
  Bytes out;
  AppendAnnexB4(GetParam().in.data(), GetParam().in.size(), &out);
  EXPECT_EQ(out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnexB4,
    ::testing::Values(
        AnnexBCase{"ThreeByteCodes", {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x65, 0x88},
                   {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65, 0x88}},
        AnnexBCase{"FourByteCodesKept", {0, 0, 0, 1, 0x41, 0x9a}, {0, 0, 0, 1, 0x41, 0x9a}},
        AnnexBCase{"MixedCodes", {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2},
                   {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}},
        AnnexBCase{"NoStartCodeIsOneNal", {0x65, 0x88, 0x80}, {0, 0, 0, 1, 0x65, 0x88, 0x80}},
        AnnexBCase{"ZeroPaddingBeforeNextCodeDropped", {0, 0, 1, 0x67, 0, 0, 0, 0, 1, 0x65},
                   {0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x65}},
        AnnexBCase{"EmptyNalsSkipped", {0, 0, 1, 0, 0, 1, 0x65}, {0, 0, 0, 1, 0x65}},
        AnnexBCase{"Empty", {}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

struct UnitCase {
  const char* name;
  int codec;
  Bytes data;
  bool key;
  bool sets;
};

class Inspect : public ::testing::TestWithParam<UnitCase> {};

TEST_P(Inspect, FindsKeyPicturesAndParameterSets) {
  const auto& c = GetParam();
  AccessUnitInfo i = InspectAccessUnit(c.codec, c.data.data(), c.data.size());
  EXPECT_EQ(i.key, c.key);
  EXPECT_EQ(i.parameter_sets, c.sets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Inspect,
    ::testing::Values(
        UnitCase{"H264IdrAlone", kVideoH264, {0, 0, 0, 1, 0x65, 0x88}, true, false},
        UnitCase{"H264IdrWithSps", kVideoH264, {0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 1, 0, 0, 0, 1, 0x65, 1}, true, true},
        UnitCase{"H264NonIdr", kVideoH264, {0, 0, 0, 1, 0x41, 0x9a}, false, false},
        UnitCase{"H265IdrWRadl", kVideoH265, {0, 0, 0, 1, 0x26, 0x01}, true, false},
        UnitCase{"H265Cra", kVideoH265, {0, 0, 0, 1, 0x2a, 0x01}, true, false},
        UnitCase{"H265VpsSpsIdr", kVideoH265, {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x26, 1}, true, true},
        UnitCase{"H265SpsWithoutVpsIsNotEnough", kVideoH265, {0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x26, 1}, true, false},
        UnitCase{"H265Trail", kVideoH265, {0, 0, 0, 1, 0x02, 0x01}, false, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(BlockCutter, CarriesTheRestIntoTheNextPacket) {
  BlockCutter cut(320);
  Bytes a(700), b(260);
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(700 + i);
  auto first = cut.Push(a.data(), a.size());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(cut.Pending(), 60u);
  auto second = cut.Push(b.data(), b.size());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(cut.Pending(), 0u);
  // The carried 60 bytes lead the next block, in order: nothing lost.
  Bytes all(a);
  all.insert(all.end(), b.begin(), b.end());
  Bytes joined;
  for (auto* v : {&first, &second})
    for (auto& blk : *v) {
      EXPECT_EQ(blk.size(), 320u);
      joined.insert(joined.end(), blk.begin(), blk.end());
    }
  EXPECT_EQ(joined, all);
}

TEST(BlockCutter, SmallPacketsWaitForAWholeBlock) {
  BlockCutter cut(320);
  Bytes p(160);
  EXPECT_TRUE(cut.Push(p.data(), p.size()).empty());
  EXPECT_EQ(cut.Push(p.data(), p.size()).size(), 1u);
  EXPECT_EQ(cut.Pending(), 0u);
}

struct RateCase {
  const char* name;
  int an, ad, bn, bd;
  double want;
};
class FrameRate : public ::testing::TestWithParam<RateCase> {};
TEST_P(FrameRate, NeverZero) {
  const auto& c = GetParam();
  EXPECT_DOUBLE_EQ(PickFrameRate(c.an, c.ad, c.bn, c.bd), c.want);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRate,
    ::testing::Values(RateCase{"Average", 30000, 1001, 25, 1, 30000.0 / 1001},
                      RateCase{"BaseWhenNoAverage", 0, 0, 15, 1, 15.0},
                      RateCase{"DefaultWhenNeither", 0, 1, 0, 0, 25.0},
                      RateCase{"TimebaseIsNoRate", 90000, 1, 0, 0, 25.0},
                      RateCase{"NegativeIgnored", -25, 1, 12, 1, 12.0}),
    [](const auto& i) { return std::string(i.param.name); });

struct MeasureCase {
  const char* name;
  std::vector<int64_t> ticks;  // in the order the pictures came
  int tb_num, tb_den;
  double want;  // 0: none
};
class MeasuredRate : public ::testing::TestWithParam<MeasureCase> {};
TEST_P(MeasuredRate, ComesFromThePicturesTimestamps) {
  const MeasureCase& c = GetParam();
  EXPECT_DOUBLE_EQ(MeasuredFrameRate(c.ticks, c.tb_num, c.tb_den), c.want);
}
// 25 pictures a second in a 90 kHz clock, I P B B P B B P in decode order.
const std::vector<int64_t> kIpbbAt25{0, 3 * 3600, 1 * 3600, 2 * 3600, 6 * 3600, 4 * 3600, 5 * 3600, 9 * 3600};
// 15 a second with a pyramid of B-frames, the last picture not yet come.
const std::vector<int64_t> kPyramidAt15{0, 8 * 6000, 4 * 6000, 2 * 6000, 1 * 6000, 3 * 6000, 6 * 6000, 5 * 6000};
// 15 a second, a key frame every 6 pictures cutting the second run of
// B-frames short, the first key frame without a timestamp (as libavformat
// hands the first picture of an RTSP stream).
const std::vector<int64_t> kShortRunAt15{4 * 6000, 2 * 6000, 1 * 6000, 3 * 6000, 5 * 6000, 6 * 6000, 10 * 6000};
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasuredRate,
    ::testing::Values(MeasureCase{"Fifteen", {90000, 96000}, 1, 90000, 15.0},
                      MeasureCase{"FifteenRoundedDownATick", {5999, 11999}, 1, 90000, 15.0},
                      MeasureCase{"FifteenRoundedOverSeveral", {5999, 12000, 18000, 24000}, 1, 90000, 15.0},
                      MeasureCase{"NtscRate", {0, 3003}, 1, 90000, 30000.0 / 1001},
                      MeasureCase{"Milliseconds", {1000, 1040}, 1, 1000, 25.0},
                      MeasureCase{"ThirtyInWholeMilliseconds", {0, 33, 67, 100, 133, 167, 200, 233}, 1, 1000, 30.0},
                      MeasureCase{"OddRateKept", {0, 7000}, 1, 90000, 90000.0 / 7000},
                      MeasureCase{"BFramesInDecodeOrder", kIpbbAt25, 1, 90000, 25.0},
                      MeasureCase{"PyramidOfBFramesWithAPictureToCome", kPyramidAt15, 1, 90000, 15.0},
                      MeasureCase{"ShortRunOfBFramesBeforeAKeyFrame", kShortRunAt15, 1, 90000, 15.0},
                      MeasureCase{"PictureWithoutTimestampBetween", {0, 6000, 18000, 24000}, 1, 90000, 15.0},
                      MeasureCase{"RepeatedTimestamp", {0, 6000, 6000, 12000}, 1, 90000, 15.0},
                      MeasureCase{"SameTimestampTellsNothing", {500, 500}, 1, 90000, 0.0},
                      MeasureCase{"OnePictureTellsNothing", {9000}, 1, 90000, 0.0},
                      MeasureCase{"GapIsNoRate", {0, 90000 * 11}, 1, 90000, 0.0},
                      MeasureCase{"NoTimebase", {0, 6000}, 0, 0, 0.0},
                      MeasureCase{"NoPictures", {}, 1, 90000, 0.0},
                      MeasureCase{"FarApartValues", {INT64_MIN + 1, 0, INT64_MAX}, 1, 90000, 0.0}),
    [](const auto& i) { return std::string(i.param.name); });

struct RedactCase {
  const char* name;
  const char* in;
  const char* out;
};
class Redact : public ::testing::TestWithParam<RedactCase> {};
TEST_P(Redact, LeavesNoCredentials) {
  EXPECT_EQ(RedactAddress(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Redact,
    ::testing::Values(
        RedactCase{"UserAndPassword", "rtsp://admin:s3cret@10.0.0.5:554/live",
                   "rtsp://***@10.0.0.5:554/live"},
        RedactCase{"AtInPassword", "rtsp://u:p@ss@host/x", "rtsp://***@host/x"},
        RedactCase{"SlashInPassword", "rtsp://admin:ab/cd@10.0.0.5:554/live", "rtsp://***@10.0.0.5:554/live"},
        RedactCase{"NoCredentials", "rtsp://host:554/", "rtsp://host:554/"},
        RedactCase{"NoPath", "rtsp://u:p@host", "rtsp://***@host"},
        RedactCase{"TokenInQuery", "rtsp://cam:554/live?channel=1&Token=abc&subtype=0",
                   "rtsp://cam:554/live?channel=1&Token=***&subtype=0"},
        RedactCase{"PasswordInPath", "rtsp://cam:554/user=admin&password=pw&channel=1&stream=0.sdp",
                   "rtsp://cam:554/user=admin&password=***&channel=1&stream=0.sdp"},
        RedactCase{"AuthKeySecret", "rtsp://cam/s?auth=1&streamkey=2&secret=3&pwd=4",
                   "rtsp://cam/s?auth=***&streamkey=***&secret=***&pwd=***"},
        RedactCase{"LookAlikesKept", "rtsp://cam/s?keyframe=1&author=2&bypass=3",
                   "rtsp://cam/s?keyframe=1&author=2&bypass=3"}),
    [](const auto& i) { return std::string(i.param.name); });

struct CredentialsCase {
  const char* name;
  const char* address;
  const char* user;
  const char* password;
  const char* out;
};
class Credentials : public ::testing::TestWithParam<CredentialsCase> {};
// Credentials given apart go into the address percent-encoded, replacing
// any the address had, and never change the host it names.
TEST_P(Credentials, GoIntoTheAddressEncoded) {
  const CredentialsCase& c = GetParam();
  EXPECT_EQ(AddressWithCredentials(c.address, c.user, c.password), c.out);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Credentials,
    ::testing::Values(
        CredentialsCase{"Plain", "rtsp://10.0.0.5:554/live", "admin", "pw", "rtsp://admin:pw@10.0.0.5:554/live"},
        CredentialsCase{"ReplacesThoseOfTheAddress", "rtsp://old:x@h/s", "u", "p", "rtsp://u:p@h/s"},
        CredentialsCase{"AtColonSlashInPassword", "rtsp://h:554/s", "u", "p@ss:w/rd?#",
                        "rtsp://u:p%40ss%3Aw%2Frd%3F%23@h:554/s"},
        CredentialsCase{"ReservedInUser", "rtsp://h/s", "dom\\us er", "", "rtsp://dom%5Cus%20er:@h/s"},
        CredentialsCase{"Unreserved", "rtsp://h/s", "a-b.c_d~9", "Z", "rtsp://a-b.c_d~9:Z@h/s"},
        CredentialsCase{"Percent", "rtsp://h", "u", "100%", "rtsp://u:100%25@h"},
        CredentialsCase{"Utf8", "rtsp://h/s", "u", "\xC3\xA9", "rtsp://u:%C3%A9@h/s"}),
    [](const auto& i) { return std::string(i.param.name); });
