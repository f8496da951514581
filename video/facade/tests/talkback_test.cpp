// The talk-back service: captured sound cut into 160-byte pieces for every
// talking player, camera sound played only while the service runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vkvoiceintercom/voice_intercom.h>

#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "fakes.h"
#include "talkback.h"

using namespace mvp;
using namespace mvp_test;

namespace {

// A file that does not exist yet gives an empty vector, so a test can poll before any sound has
// been written.
std::vector<char> ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

class Talkback : public ::testing::Test {
 protected:
  // One instance is shared by all the tests, so whatever a test adds or starts must be undone in
  // TearDown.
  CVoiceIntercom& v = CVoiceIntercom::Instance();
  FakePlayer a, b;
  void SetUp() override {
    // SDL's disk driver replaces the sound card with files; the settings must be made before the
    // sound is opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "speaker.raw", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/zero", 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    a.SetId(1);
    b.SetId(2);
  }
  void TearDown() override {
    // The service is handed pointers to members of this fixture, so they are removed before the
    // fixture dies. Removing a player that was never added only returns 1.
    v.Remove(&a);
    v.Remove(&b);
    v.Stop();
    v.WaitStopped();
  }
};

TEST_F(Talkback, AddTwiceKeepsOneEntry) {
  EXPECT_EQ(v.Add(&a), 0);
  EXPECT_EQ(v.Add(&a), 1);
  EXPECT_EQ(v.Remove(&a), 0);
  EXPECT_EQ(v.Remove(&a), 1);
  EXPECT_FALSE(v.Contains(&a));
}

TEST_F(Talkback, CapturedBufferIsCutIntoWholePiecesForEveryPlayer) {
  ASSERT_EQ(v.Add(&a), 0);
  ASSERT_EQ(v.Add(&b), 0);
  std::vector<unsigned char> buf(500);
  for (int i = 0; i < 500; ++i) buf[i] = static_cast<unsigned char>(i);
  // Called directly, so neither a sound device nor a running service is needed.
  CVoiceIntercom::CaptureProc(buf.data(), 500);
  for (FakePlayer* p : {&a, &b}) {
    std::lock_guard<std::mutex> g(p->m);
    ASSERT_EQ(p->talk.size(), 3u);  // the last 20 bytes are not sent
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(p->talk[k].size(), 160u);
      // Bytes wrap at 256, so the pieces start with 0, 160 and 64 (320 - 256).
      EXPECT_EQ(p->talk[k][0], static_cast<unsigned char>(k * 160));
    }
  }
  // Also shows that the 20 bytes left over are not carried on: 20 + 159 would have made a fourth
  // piece.
  CVoiceIntercom::CaptureProc(buf.data(), 159);  // less than a piece
  std::lock_guard<std::mutex> g(a.m);
  EXPECT_EQ(a.talk.size(), 3u);
}

TEST_F(Talkback, CameraSoundPlaysOnlyOnceTheServiceRuns) {
  ASSERT_EQ(v.Add(&a), 0);
  ASSERT_EQ(VIC_IniTalk(VIC_CODEC_G711U), 0);  // sound ready, service not started
  std::vector<uint8_t> early(320, 0x10);
  a.ProcFrameData(FRAME_AUDIO, early.data(), 320, 0, 0);
  ASSERT_EQ(v.StartCapture(VIC_CODEC_G711U), 0);
  ASSERT_TRUE(v.InThread());
  std::vector<uint8_t> late(320, 0x20);
  a.ProcFrameData(FRAME_AUDIO, late.data(), 320, 0, 0);
  short want = VIC_UlawToLinear(0x20), wrong = VIC_UlawToLinear(0x10);
  std::vector<char> run(640), bad(640);
  // Each mu-law byte becomes one 16-bit sample, so 320 bytes turn into 640.
  for (int i = 0; i < 320; ++i) {
    memcpy(&run[i * 2], &want, 2);
    memcpy(&bad[i * 2], &wrong, 2);
  }
  std::vector<char> pcm;
  ASSERT_TRUE(WaitFor([&] {
    pcm = ReadFile("speaker.raw");
    return std::search(pcm.begin(), pcm.end(), run.begin(), run.end()) != pcm.end();
  }));
  // Checked after the later sound was found, so the early sound would already have been written
  // ahead of it.
  EXPECT_EQ(std::search(pcm.begin(), pcm.end(), bad.begin(), bad.end()), pcm.end());
  // The microphone (silence from /dev/zero) reaches the talking player as
  // 160-byte mu-law pieces.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> g(a.m);
    return !a.talk.empty();
  }));
  std::lock_guard<std::mutex> g(a.m);
  EXPECT_EQ(a.talk[0].size(), 160u);
  // 0xFF is mu-law for a zero sample.
  EXPECT_EQ(a.talk[0][0], 0xFF);
}

}  // namespace
