// Talk-back sound through SDL's disk audio driver: captured samples arrive as
// G.711 of the chosen law, camera sound is decoded into the output file, and
// without a device the layer stays silent.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vkvoiceintercom/voice_intercom.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::mutex g_lock;
std::vector<unsigned char> g_captured;

void Capture(const unsigned char* data, int length) {
  std::lock_guard<std::mutex> g(g_lock);
  g_captured.insert(g_captured.end(), data, data + length);
}

size_t Captured() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_captured.size();
}

std::vector<short> Ramp(int n) {
  std::vector<short> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<short>((i * 397) % 20000 - 10000);
  return s;
}

std::vector<char> ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

TEST(G711, ReferenceValues) {
  EXPECT_EQ(VIC_LinearToAlaw(0), 0xD5);
  EXPECT_EQ(VIC_LinearToUlaw(0), 0xFF);
  EXPECT_EQ(VIC_AlawToLinear(0xD5), 8);
  EXPECT_EQ(VIC_AlawToLinear(0x55), -8);
  EXPECT_EQ(VIC_AlawToLinear(0xAA), 32256);
  EXPECT_EQ(VIC_AlawToLinear(0x2A), -32256);
  EXPECT_EQ(VIC_UlawToLinear(0x80), 32124);
  EXPECT_EQ(VIC_UlawToLinear(0x00), -32124);
  EXPECT_EQ(VIC_LinearToAlaw(32767), 0xAA);
  EXPECT_EQ(VIC_LinearToUlaw(-32768), 0x00);
}

TEST(G711, EveryCodeSurvivesDecodeAndEncode) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(VIC_LinearToAlaw(VIC_AlawToLinear(static_cast<unsigned char>(c))), c) << c;
    if (c == 0x7F) continue;  // mu-law's negative zero encodes as positive zero
    EXPECT_EQ(VIC_LinearToUlaw(VIC_UlawToLinear(static_cast<unsigned char>(c))), c) << c;
  }
}

class DiskAudio : public ::testing::TestWithParam<int> {
 protected:
  std::string in = "mic.raw", out = "speaker.raw";
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    std::vector<short> mic = Ramp(8000);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(mic.data()), mic.size() * 2);
    std::lock_guard<std::mutex> g(g_lock);
    g_captured.clear();
  }
  void TearDown() override {
    VIC_RegisterCallBack(nullptr);
    VIC_EndTalk();
  }
  unsigned char Enc(short s) {
    return GetParam() == VIC_CODEC_G711A ? VIC_LinearToAlaw(s) : VIC_LinearToUlaw(s);
  }
  short Dec(unsigned char c) {
    return GetParam() == VIC_CODEC_G711A ? VIC_AlawToLinear(c) : VIC_UlawToLinear(c);
  }
};

TEST_P(DiskAudio, CapturedSamplesArriveEncodedInTheChosenLaw) {
  VIC_RegisterCallBack(&Capture);
  ASSERT_EQ(VIC_IniTalk(GetParam()), 0);
  ASSERT_EQ(VIC_HasCaptureDevice(), 1);
  ASSERT_TRUE(WaitFor([] { return Captured() >= 1600; }));
  std::vector<short> mic = Ramp(8000);
  std::lock_guard<std::mutex> g(g_lock);
  for (int i = 0; i < 1600; ++i) ASSERT_EQ(g_captured[i], Enc(mic[i])) << "sample " << i;
}

TEST_P(DiskAudio, CameraSoundIsDecodedToTheOutput) {
  ASSERT_EQ(VIC_IniTalk(GetParam()), 0);
  ASSERT_EQ(VIC_HasPlaybackDevice(), 1);
  std::vector<unsigned char> g711(800);
  for (int i = 0; i < 800; ++i) g711[i] = Enc(static_cast<short>(1000 + i * 20));
  ASSERT_EQ(VIC_SendVoiceData(g711.data(), 800), 0);
  std::vector<char> pcm;
  std::vector<char> want(1600);
  for (int i = 0; i < 800; ++i) {
    short s = Dec(g711[i]);
    memcpy(&want[i * 2], &s, 2);
  }
  // The device writes silence until the queue has data: look for the run.
  ASSERT_TRUE(WaitFor([&] {
    pcm = ReadFile(out);
    return std::search(pcm.begin(), pcm.end(), want.begin(), want.end()) != pcm.end();
  }));
}

INSTANTIATE_TEST_SUITE_P(Laws, DiskAudio, ::testing::Values(VIC_CODEC_G711A, VIC_CODEC_G711U),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == VIC_CODEC_G711A ? "alaw" : "ulaw");
                         });

TEST(NoDevice, StaysSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  VIC_RegisterCallBack(&Capture);
  EXPECT_EQ(VIC_IniTalk(VIC_CODEC_G711A), 0);
  EXPECT_EQ(VIC_HasCaptureDevice(), 0);
  EXPECT_EQ(VIC_HasPlaybackDevice(), 0);
  unsigned char data[160] = {0};
  EXPECT_EQ(VIC_SendVoiceData(data, sizeof data), 0);
  EXPECT_EQ(VIC_EndTalk(), 0);
  VIC_RegisterCallBack(nullptr);
}

TEST(Codec, OnlyTheTwoLawsAndNothingBeforeIniTalk) {
  EXPECT_EQ(VIC_IniTalk(0), -1);
  EXPECT_EQ(VIC_IniTalk(3), -1);
  unsigned char data[4] = {0};
  EXPECT_EQ(VIC_SendVoiceData(data, 4), -1);
  EXPECT_EQ(VIC_SendVoiceData(nullptr, 4), 0);
}

}  // namespace
