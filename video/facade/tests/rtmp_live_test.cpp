// The RTMP player against nginx's RTMP module fed by ffmpeg on loopback:
// connected state, pictures a recording listener receives decode to the
// source clip's own (ffmpeg's framemd5), audio stamps rise, a disconnect is
// prompt and reported, a stopped server is reported.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "decode_md5.h"
#include "fakes.h"
#include "rtmp_player.h"
#include "rtmpserver/nginx_peer.h"
#include "stream_header.h"

using namespace mvp;
using namespace mvp_test;

namespace {

constexpr int kWait = 30000;

std::string Clips() { return getenv("MVP_RTMP_CLIPS"); }

struct Recorder {
  struct Frame {
    int type;
    std::vector<uint8_t> bytes;
    uint64_t ts;
  };
  std::mutex m;
  std::vector<Frame> frames;
  static void Proc(void* u, CPlayer*, int type, const uint8_t* d, int n, uint64_t, uint64_t ts) {
    auto* self = static_cast<Recorder*>(u);
    std::lock_guard<std::mutex> g(self->m);
    self->frames.push_back({type, std::vector<uint8_t>(d, d + n), ts});
  }
  std::vector<Frame> All() {
    std::lock_guard<std::mutex> g(m);
    return frames;
  }
  size_t Pictures() {
    std::lock_guard<std::mutex> g(m);
    size_t n = 0;
    for (auto& f : frames) n += f.type == FRAME_KEY || f.type == FRAME_OTHER;
    return n;
  }
};

struct ClipCase {
  const char* clip;
  bool audio;  // G.711 the engine can play
};

class RtmpLive : public ::testing::TestWithParam<ClipCase> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(CRtmpPlayer::Init(), 0); }
  void SetUp() override {
    SetPlaybackEngine(&engine);
    char tmpl[] = "/tmp/mvp-rtmp-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    nginx.reset(new rtmptest::NginxPeer(getenv("VK_NGINX"), dir + "/nginx"));
    ASSERT_TRUE(nginx->start());
  }
  void TearDown() override {
    player->Close();
    ASSERT_TRUE(player->WaitStopped(kWait));
    player.reset();
    rtmptest::stopProcess(feeder);
    if (nginx) nginx->stop();
    SetPlaybackEngine(nullptr);
  }
  // Publishes the clip to "cam" in real time, looping.
  void Feed(const std::string& clip) {
    feeder = rtmptest::spawnProcess({getenv("VK_FFMPEG"), "-hide_banner", "-nostdin", "-loglevel",
                                     "error", "-stream_loop", "-1", "-re", "-i",
                                     Clips() + "/" + clip + ".flv", "-c", "copy", "-f", "flv",
                                     nginx->url("cam")},
                                    dir + "/ffmpeg.log");
    ASSERT_GT(feeder, 0);
  }
  int NextState(int ms = kWait) {
    int s = -1;
    WaitFor([&] { return (s = player->PopConnectEvent()) != -1; }, ms);
    return s;
  }

  FakeEngine engine;
  std::string dir;
  std::unique_ptr<rtmptest::NginxPeer> nginx;
  pid_t feeder = -1;
  Recorder rec;
  std::unique_ptr<CRtmpPlayer> player{new CRtmpPlayer()};
};

}  // namespace

TEST_P(RtmpLive, DeliversTheSourcePicturesAndRisingAudio) {
  const std::string clip = GetParam().clip;
  const auto source = SourceMd5s(Clips() + "/" + clip + ".framemd5");
  ASSERT_GE(source.size(), 100u);
  Feed(clip);
  player->SetId(6);
  player->AddListener(&rec, &Recorder::Proc);
  ASSERT_EQ(player->Open(nginx->url("cam").c_str()), 0);
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  ASSERT_TRUE(WaitFor([&] { return rec.Pictures() >= 60; }, kWait));
  const auto frames = rec.All();

  // The header follows the metadata: audio only when the engine can play it.
  bool sawHeader = false;
  for (auto& f : frames)
    if (f.type == FRAME_HEADER) {
      StreamHeaderFields h;
      ReadStreamHeader(f.bytes.data(), &h);
      EXPECT_EQ(h.video_codec, 1);
      EXPECT_EQ(h.width, 320);
      EXPECT_EQ(h.height, 240);
      EXPECT_EQ(h.has_audio, GetParam().audio ? 1 : 0);
      if (GetParam().audio) EXPECT_EQ(h.audio_codec, 2);
      sawHeader = true;
    }
  EXPECT_TRUE(sawHeader);
  int64_t last = -1;
  size_t audio = 0;
  for (auto& f : frames)
    if (f.type == FRAME_AUDIO) {
      ++audio;
      EXPECT_LE(f.bytes.size(), 320u);
      EXPECT_GT(int64_t(f.ts), last);
      last = int64_t(f.ts);
    }
  if (GetParam().audio)
    EXPECT_GT(audio, 0u);
  else
    EXPECT_EQ(audio, 0u);  // AAC is not handed on

  const auto got = DecodedMd5s(frames, 1);
  ASSERT_GE(got.size(), 40u);
  // The player joins the live stream anywhere: find its first picture in the
  // (looping) source, then every following one must match in turn.
  size_t at = 0;
  while (at < source.size() && source[at] != got[0]) ++at;
  ASSERT_LT(at, source.size()) << "first picture not in the source";
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], source[(at + i) % source.size()]) << "picture " << i;
}

INSTANTIATE_TEST_SUITE_P(Clips, RtmpLive,
                         ::testing::Values(ClipCase{"avc_alaw", true}, ClipCase{"avc_only", false},
                                           ClipCase{"avc_aac", false},
                                           ClipCase{"avc_slices_alaw", true}),
                         [](const auto& i) { return std::string(i.param.clip); });

TEST_F(RtmpLive, DisconnectIsPromptAndStoppedServerReported) {
  Feed("avc_alaw");
  ASSERT_EQ(player->Open(nginx->url("cam").c_str()), 0);
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(player->Close(), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 300);
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_DISCONNECTED);  // code 4
  ASSERT_TRUE(player->WaitStopped(kWait));

  // A second player sees nginx go away.
  player.reset(new CRtmpPlayer());
  ASSERT_EQ(player->Open(nginx->url("cam").c_str()), 0);
  ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  nginx->stop();
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_BROKEN);  // code 4
}
