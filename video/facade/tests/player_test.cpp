// The player base: header reporting at key frames, resync on timestamp
// jumps, listeners, video states from the decoder bridge, stream keys.
#include <gtest/gtest.h>
#include <string.h>

#include "decoder.h"
#include "fakes.h"
#include "rsa_verify.h"

using namespace mvp;
using namespace mvp_test;

namespace {

// Feeds a FakePlayer small hand-made frames and checks what comes out: the frames its listeners
// get, the video states it queues, and the calls that reach a fake engine through CDecoder. The
// PlayerBase fixture joins these parts for most of the tests. Header reports and state changes are
// tied to key frames, so a test sends a key frame wherever it wants one to show. The last two
// tests use players of their own, for starting the thread and for decrypting with a stream key.
struct Seen {
  int type;
  int size;
  uint64_t ts;
};

// Proc is static because a listener is a plain function plus a user pointer, which leads back to
// the Recorder. It must therefore stay alive as long as frames can still arrive.
struct Recorder {
  std::vector<Seen> frames;
  static void Proc(void* user, CPlayer*, int type, const uint8_t*, int size, uint64_t dts,
                   uint64_t) {
    static_cast<Recorder*>(user)->frames.push_back({type, size, dts});
  }
  int Headers() const {
    int n = 0;
    for (auto& f : frames) n += f.type == FRAME_HEADER;
    return n;
  }
};

const uint8_t kKey[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
const uint8_t kOther[] = {0, 0, 0, 1, 0x41, 0x9a, 0x00, 0x00};

class PlayerBase : public ::testing::Test {
 protected:
  FakeEngine engine;
  FakePlayer player;
  Recorder rec;
  void SetUp() override {
    SetPlaybackEngine(&engine);
    player.SetId(7);
    player.AddListener(&rec, &Recorder::Proc);
  }
  // CDecoder is a singleton that outlives the fixture, so the player is taken out of it before the
  // engine is unset and both are destroyed. Tests that never added the player pass through here
  // too.
  void TearDown() override {
    CDecoder::Instance().Remove(&player);
    SetPlaybackEngine(nullptr);
  }
  void Key(uint64_t ts) { player.ProcFrameData(FRAME_KEY, kKey, sizeof kKey, 0, ts); }
  void Other(uint64_t ts) { player.ProcFrameData(FRAME_OTHER, kOther, sizeof kOther, 0, ts); }
  // Empties the queue up to the -1 that marks its end, so each call returns just the events since
  // the previous one.
  std::vector<int> VideoEvents() {
    std::vector<int> out;
    for (int e; (e = player.PopVideoEvent()) != -1;) out.push_back(e);
    return out;
  }
};

TEST_F(PlayerBase, FirstKeyFrameReportsHeaderBeforeTheFrame) {
  Key(1000);
  ASSERT_EQ(rec.frames.size(), 2u);
  EXPECT_EQ(rec.frames[0].type, FRAME_HEADER);
  EXPECT_EQ(rec.frames[0].size, 96);
  EXPECT_EQ(rec.frames[0].ts, 0u);
  EXPECT_EQ(rec.frames[1].type, FRAME_KEY);
  EXPECT_EQ(rec.frames[1].ts, 1000u);
  uint8_t last[96];
  player.GetStreamHeader(last);
  EXPECT_EQ(memcmp(last + 32, "QFH", 3), 0);
}

// headers includes the report at the first key frame, so 1 means the second key frame brought no
// new one.
struct JumpCase {
  const char* name;
  uint64_t second;
  int headers;
};

class TimestampJump : public PlayerBase, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(TimestampJump, ReReportsHeaderOnlyAfterARealJump) {
  Key(100000);
  Other(100000);
  Key(GetParam().second);
  EXPECT_EQ(rec.Headers(), GetParam().headers);
}

// From 100000, a step of exactly 60000 is still accepted and 60001 is a jump, while going back by
// a single unit already counts as one.
INSTANTIATE_TEST_SUITE_P(
    Steps, TimestampJump,
    ::testing::Values(JumpCase{"unchanged", 100040, 1}, JumpCase{"exactly60000", 160000, 1},
                      JumpCase{"step60001", 160001, 2}, JumpCase{"backwards", 99999, 2}),
    [](const ::testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.name); });

// The step from 0 to 80 is far below the jump limit, so the second report can only come from the
// changed header.
TEST_F(PlayerBase, ChangedHeaderIsReportedAtNextKeyFrameOnly) {
  Key(0);
  StreamHeaderFields f;
  f.width = 640;
  uint8_t h[96];
  WriteStreamHeader(f, h);
  player.SetStreamHeader(h);
  Other(40);
  EXPECT_EQ(rec.Headers(), 1);
  Key(80);
  EXPECT_EQ(rec.Headers(), 2);
}

TEST_F(PlayerBase, InvalidHeaderIsNeverReportedButFramesFlow) {
  StreamHeaderFields f;
  f.width = 0;
  uint8_t h[96];
  WriteStreamHeader(f, h);
  player.SetStreamHeader(h);
  Key(0);
  Other(40);
  EXPECT_EQ(rec.Headers(), 0);
  EXPECT_EQ(rec.frames.size(), 2u);
}

TEST_F(PlayerBase, OnlyNonKeyFramesChangeNothing) {
  Other(0);
  Other(40);
  EXPECT_EQ(rec.Headers(), 0);
  EXPECT_EQ(player.GetVideoState(), 0);
  EXPECT_TRUE(VideoEvents().empty());
}

// SetUp has already registered this same pair of pointer and function.
TEST_F(PlayerBase, SameListenerTwiceIsCalledOncePerFrame) {
  player.AddListener(&rec, &Recorder::Proc);
  Other(0);
  EXPECT_EQ(rec.frames.size(), 1u);
}

// A new listener makes the player report the header again to all its listeners, so rec gets a
// second one. The late Recorder is a local that dies before the player, hence the removal.
TEST_F(PlayerBase, NewListenerGetsHeaderAgainAtNextKeyFrame) {
  Key(0);
  Recorder late;
  player.AddListener(&late, &Recorder::Proc);
  Key(40);
  EXPECT_EQ(late.Headers(), 1);
  EXPECT_EQ(rec.Headers(), 2);
  player.RemoveListener(&late);
}

// The state lags by one key frame: the 2 at frame 80 comes from refused frame 40, and frame 120
// gives 2 again although the engine accepts writes by then. Only 160 is back at 3.
TEST_F(PlayerBase, VideoStatesFollowTheDecoder) {
  ASSERT_EQ(CDecoder::Instance().Add(&player), 0);
  Key(0);  // header opens the stream; the frame is written
  EXPECT_EQ(VideoEvents(), (std::vector<int>{1, 3}));
  EXPECT_EQ(player.GetVideoState(), 3);
  engine.acceptWrite = false;
  Other(40);
  Key(80);  // refused writes since the last look
  EXPECT_EQ(VideoEvents(), (std::vector<int>{2}));
  engine.acceptWrite = true;
  Key(120);  // the refused key frame 80 itself is counted here
  EXPECT_EQ(VideoEvents(), (std::vector<int>{1, 2}));
  Key(160);
  EXPECT_EQ(VideoEvents(), (std::vector<int>{1, 3}));
}

TEST_F(PlayerBase, RefusedCodecKeepsStateOneAtEveryKeyFrame) {
  StreamHeaderFields f;
  f.video_codec = 0;  // QENC04: the engine refuses the stream
  uint8_t h[96];
  WriteStreamHeader(f, h);
  player.SetStreamHeader(h);
  ASSERT_EQ(CDecoder::Instance().Add(&player), 0);
  Key(0);
  Key(40);
  Key(80);
  EXPECT_EQ(VideoEvents(), (std::vector<int>{1, 1, 1}));
  // Frames are held back while the stream is not open; had they been offered and refused, the
  // states would show 2 as in the test above.
  EXPECT_EQ(engine.Count("Write"), 0);
}

TEST(BaseThread, StartTwiceStartsOneThreadAndFailureLeavesFlagsClear) {
  FakePlayer p;
  ASSERT_EQ(p.Start(), 0);
  EXPECT_EQ(p.Start(), 0);
  EXPECT_TRUE(p.IsAlive());
  p.Stop();
  EXPECT_TRUE(p.WaitStopped(5000));
  FakePlayer q;
  // Applies to the next Start, so no other thread may be started between these two lines.
  BaseThreadTestAccess::FailNextStart();
  EXPECT_EQ(q.Start(), -1);
  EXPECT_FALSE(q.IsRunning());
  EXPECT_FALSE(q.InThread());
}

TEST(StreamKey, KeyMessageEnablesFrameDecryption) {
  ASSERT_EQ(RsaGenerateKey(), 0);
  uint8_t key[32], iv[16];
  // The key and iv must match the hex in the text below: key[10] is 0a, iv[15] is FF. The text
  // mixes lower and upper case, and both must be read.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(0xF0 + i);
  std::string text =
      "{\"encrypt_enable\":1,\"encrypted_key\":\"000102030405060708090a0b0c0d0e0f101112131415161718"
      "191a1b1c1d1e1f\",\"iv\":\"F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\",\"iframe_len\":32}";
  uint8_t msg[256];
  // Goes in as the room in msg and is used afterwards as the length of the message.
  int cap = sizeof msg;
  ASSERT_EQ(RsaPublicEncryptForTest(reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<int>(text.size()), msg, &cap),
            0);
  FakePlayer p;
  uint8_t plain[48], frame[48];
  for (int i = 0; i < 48; ++i) plain[i] = static_cast<uint8_t>(i * 3);
  // Only the first 32 bytes are encrypted, as iframe_len says, and the last 16 stay plain.
  // Decrypting the whole frame would spoil that tail, which the 48-byte comparison would catch.
  ASSERT_EQ(AesCbcEncrypt(plain, frame, 32, key, iv), 1);
  memcpy(frame + 32, plain + 32, 16);
  uint8_t before[48];
  memcpy(before, frame, 48);
  p.DecryptFrame(frame, 48, FRAME_KEY);  // no key yet: untouched
  EXPECT_EQ(memcmp(frame, before, 48), 0);
  p.ReceiveStreamKey(msg, cap);
  p.DecryptFrame(frame, 48, FRAME_KEY);
  EXPECT_EQ(memcmp(frame, plain, 48), 0);
  // An empty key message switches decryption off again.
  p.ReceiveStreamKey(nullptr, 0);
  // DecryptFrame works in place and the frame is plain by now, so the encrypted bytes are put back
  // first.
  memcpy(frame, before, 48);
  p.DecryptFrame(frame, 48, FRAME_KEY);
  EXPECT_EQ(memcmp(frame, before, 48), 0);
}

}  // namespace
