// The client against the stand-in media server on loopback, with lowered
// time limits. The library's client is one per process, so every test opens
// and closes its own streams.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mediaserver/standin_media_server.h"
#include "ms_client.h"
#include "ms_tuning.h"
#include "vkMediaSvrPlayer2/vk_media_player.h"

using namespace vkms;
using mstest::Answer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWait = 20000;  // generous bound for a busy machine

template <typename F>
bool WaitUntil(F f, int ms = kWait) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f();
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Md5Hex(const uint8_t* p, size_t n) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(p, n, d, &len, EVP_md5(), nullptr);
  char hex[33];
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

// Checksums of the pictures ffmpeg decodes from an Annex-B file.
std::vector<std::string> FrameMd5(const std::string& file) {
  std::string cmd = std::string(getenv("FFMPEG")) + " -v error -f h264 -i " + file +
                    " -f framemd5 -";
  std::vector<std::string> out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    std::string l(line);
    size_t comma = l.rfind(',');
    if (comma == std::string::npos) continue;
    std::string md5 = l.substr(comma + 1);
    while (!md5.empty() && (md5.back() == '\n' || md5.back() == ' ')) md5.pop_back();
    while (!md5.empty() && md5.front() == ' ') md5.erase(0, 1);
    out.push_back(md5);
  }
  pclose(f);
  return out;
}

struct Polled {
  bool ok = false;
  int length = 0, codec = 0, type = 0, ts = 0, event = 0;
  std::vector<uint8_t> data;
};

Polled PollOnce(int h, int capacity = 1 << 20) {
  static std::vector<uint8_t> buf(1 << 20);
  Polled p;
  p.length = capacity;
  float r1 = 1, r2 = 1;
  p.ok = vk_media_player_get_media_data(h, buf.data(), p.length, p.codec, p.type, p.ts, p.event, r1, r2);
  if (p.ok) p.data.assign(buf.begin(), buf.begin() + p.length);
  return p;
}

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    Tune().retryMs = 500;
    Tune().connectLimitMs = 2000;
    Tune().replyLimitMs = 1000;
    Tune().keepAliveMs = 1000;
    Tune().firstKeepAliveBackMs = 500;
    Tune().idleLimitMs = 1000;
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vk_media_player_init("user-7", "v1.2"));
    clip = ReadFile(getenv("VKMS_CLIP"));
    ASSERT_FALSE(clip.empty());
    source = mstest::SourceFromAnnexB(clip, false, 25);
    source.paced = false;
  }
  void TearDown() override {
    Tune().pacingOff = false;
    for (int h : handles) vk_media_player_disconnect(h);
    server.stop();
    // Every socket of the streams above is closed in the end.
    EXPECT_TRUE(WaitUntil([] { return Client()->OpenSockets() == 0; }));
  }
  int Connect(const std::vector<int>& addrs = {0}) {
    int h = vk_media_player_connect(server.descriptor("cam01", addrs).c_str());
    if (h > 0) handles.push_back(h);
    return h;
  }
  bool WaitState(int h, int state, int ms = kWait) {
    return WaitUntil([&] { return vk_media_player_get_connect_result(h) == state; }, ms);
  }

  std::vector<uint8_t> clip;
  mstest::StreamSource source;
  mstest::StandinMediaServer server;
  std::vector<int> handles;
};

}  // namespace

// Runs first (declaration order): init texts and the first handle.
TEST(ClientInit, RefusedInitThenGoodOneAndFirstHandle) {
  EXPECT_FALSE(vk_media_player_init(std::string(64, 'u').c_str(), "v"));
  EXPECT_FALSE(vk_media_player_init("u", std::string(128, 'v').c_str()));
  EXPECT_EQ(vk_media_player_connect("20FFF000100007F:cam01"), -1);  // not started yet
  ASSERT_TRUE(vk_media_player_init("user-7", "v1.2"));
  EXPECT_TRUE(vk_media_player_init("other", "texts"));
  EXPECT_EQ(vk_media_player_connect("nonsense"), -1);
  // Port 1 on loopback: nobody listens.
  const int h1 = vk_media_player_connect("20000000100007F:cam01");
  EXPECT_EQ(h1, 1048577);
  const int h2 = vk_media_player_connect("20000000100007F:cam02");
  EXPECT_EQ(h2, 1048578);
  EXPECT_TRUE(WaitUntil([&] { return vk_media_player_get_connect_result(h1) == 1; }));
  vk_media_player_disconnect(h1);
  vk_media_player_disconnect(h2);
  EXPECT_EQ(vk_media_player_get_connect_result(h1), 4);
  EXPECT_EQ(vk_media_player_get_connect_result(12345), 4);
  Polled p = PollOnce(h1);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.event, 2);
  vk_media_player_disconnect(h1);  // unknown by now: ignored
}

TEST_F(ClientTest, OneCandidatePlaysTheClip) {
  server.setSource(source);
  ASSERT_TRUE(server.start());
  const int h = Connect();
  ASSERT_TRUE(WaitState(h, 0));
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->waitForOpenRequests(1, kWait));
  const OpenRequest req = s->openRequests()[0];
  EXPECT_EQ(req.mode, 1);
  EXPECT_EQ(req.user_id, "user-7");
  EXPECT_EQ(req.client_version, "v1.2");
  EXPECT_EQ(req.stream_id, "cam01");
  EXPECT_EQ(req.protocol_version, "2017111601");
  EXPECT_EQ(req.client_descriptor, "version=2017111601;type=winpc");
  EXPECT_EQ(req.address_flag, 0u);
  EXPECT_EQ(req.ip[0], 127);
  EXPECT_EQ(req.ip[3], 1);
  EXPECT_NE(req.port, 0);

  // The polled frames, written back to back, must decode to the clip's
  // pictures: parameter sets in front of every key frame, nothing lost.
  const std::string polled = "polled.h264";
  std::ofstream out(polled, std::ios::binary);
  size_t frames = 0;
  int keys = 0;
  ASSERT_TRUE(WaitUntil([&] {
    Polled p = PollOnce(h);
    if (p.ok) {
      out.write(reinterpret_cast<const char*>(p.data.data()), static_cast<std::streamsize>(p.data.size()));
      EXPECT_EQ(p.codec, 1);
      EXPECT_EQ(p.ts, static_cast<int>(frames * 40));
      keys += p.type == 1;
      ++frames;
    }
    return frames == source.units.size();
  }));
  out.close();
  EXPECT_EQ(keys, 3);  // pictures 0, 25 and 50
  const std::vector<std::string> want = FrameMd5(getenv("VKMS_CLIP"));
  ASSERT_EQ(want.size(), 60u);
  EXPECT_EQ(FrameMd5(polled), want);
}

TEST_F(ClientTest, TwoCandidatesFirstAvailableWins) {
  server.setSource(source);
  ASSERT_TRUE(server.start());
  const int h = Connect({0, 1});
  ASSERT_TRUE(WaitState(h, 0));
  auto a = server.waitForSession(kWait, 1);
  auto b = server.waitForSession(kWait, 2);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->waitForOpenRequests(1, kWait));
  ASSERT_TRUE(b->waitForOpenRequests(1, kWait));
  EXPECT_EQ(a->openRequests()[0].mode, 2);
  EXPECT_EQ(b->openRequests()[0].mode, 2);
  // The open that follows the first availability answer may still be on its
  // way on a busy machine.
  ASSERT_TRUE(WaitUntil([&] { return a->accepted() || b->accepted(); }));
  auto chosen = a->accepted() ? a : b;
  auto other = a->accepted() ? b : a;
  ASSERT_TRUE(chosen->accepted());
  ASSERT_EQ(chosen->openRequests().size(), 2u);
  EXPECT_EQ(chosen->openRequests()[1].mode, 1);
  EXPECT_TRUE(other->waitForPeerClose(kWait));
  EXPECT_EQ(other->openRequests().size(), 1u);
  EXPECT_FALSE(chosen->peerClosed());
}

TEST_F(ClientTest, BusyThenModeOneAfterTheRetryTime) {
  server.options().answer[0] = Answer::Busy;
  server.setSource(source);
  ASSERT_TRUE(server.start());
  const int h = Connect();
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->waitForOpenRequests(2, kWait));
  // Measured where the requests arrived: a test thread that woke late would
  // see both at once.
  const auto times = s->openRequestTimes();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 400);
  EXPECT_EQ(s->openRequests()[1].mode, 1);
  EXPECT_TRUE(WaitState(h, 0));
}

TEST_F(ClientTest, AllRefusedFails) {
  server.options().answer[0] = Answer::Refuse;
  server.options().answer[1] = Answer::RefuseStayOpen;
  ASSERT_TRUE(server.start());
  const int h = Connect({0, 1});
  EXPECT_TRUE(WaitState(h, 1));
  // The one that stays open after refusing is closed after the reply limit.
  ASSERT_TRUE(server.waitForSession(kWait, 2));
  for (auto& s : server.sessions()) EXPECT_TRUE(s->waitForPeerClose(kWait));
}

TEST_F(ClientTest, SilentServerFailsAfterTheReplyLimit) {
  server.options().answer[0] = Answer::Silent;
  ASSERT_TRUE(server.start());
  const auto start = Clock::now();
  const int h = Connect();
  ASSERT_TRUE(WaitState(h, 1));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 900);
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->waitForPeerClose(kWait));
}

TEST_F(ClientTest, AcceptedThenSilentBreaksAfterIdleLimit) {
  server.options().stream = false;
  server.options().answer_keepalives = false;
  ASSERT_TRUE(server.start());
  const int h = Connect();
  ASSERT_TRUE(WaitState(h, 0));
  const auto connected = Clock::now();
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s->waitForKeepAlives(1, kWait));
  EXPECT_EQ(s->keepAlives()[0], "init");
  ASSERT_TRUE(WaitState(h, 2));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connected).count(), 900);
  EXPECT_TRUE(s->waitForPeerClose(kWait));
  EXPECT_EQ(s->keepAlives().size(), 1u);  // no second one without a reply
  Polled p = PollOnce(h);
  EXPECT_EQ(p.event, 2);
}

// Whether the stream follows the accepting reply in later writes or in the
// same one (a busy client then reads the reply, the header and frames
// together), the first keep-alive says "init" alone.
struct KeepAliveCase {
  const char* name;
  bool streamWithReply;
};
void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.name; }

class KeepAlives : public ClientTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(KeepAlives, ReportWhatArrived) {
  server.options().stream_with_reply = GetParam().streamWithReply;
  server.setSource(source);
  ASSERT_TRUE(server.start());
  const int h = Connect();
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->waitForStreamDone(kWait));
  // On a busy machine the first keep-alive may already report frames, so
  // the texts are taken together: "init" first, then every header, key
  // frame and frame counted exactly once overall.
  std::string all;
  ASSERT_TRUE(WaitUntil([&] {
    all.clear();
    for (const auto& t : s->keepAlives()) all += t;
    return std::count(all.begin(), all.end(), 'I') >= 3;
  }));
  EXPECT_EQ(all, "initH0I24I24I");
  EXPECT_EQ(s->keepAlives()[0].rfind("init", 0), 0u);
  EXPECT_EQ(vk_media_player_get_connect_result(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Stream, KeepAlives,
                         ::testing::Values(KeepAliveCase{"AfterTheReply", false},
                                           KeepAliveCase{"InTheReplysWrite", true}),
                         [](const ::testing::TestParamInfo<KeepAliveCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(ClientTest, BreakDeliversSlotsThenEvent2) {
  server.setSource(source);
  ASSERT_TRUE(server.start());
  const int h = Connect();
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->waitForStreamDone(kWait));
  // The worker may lag behind the network thread on a busy machine: break
  // the connection once a finished frame waits, so there is one to deliver.
  ASSERT_TRUE(WaitUntil([&] { return Client()->FilledSlots(h) > 0; }));
  s->close();
  ASSERT_TRUE(WaitState(h, 2));
  int frames = 0;
  Polled p;
  ASSERT_TRUE(WaitUntil([&] {
    p = PollOnce(h);
    frames += p.ok;
    return p.event == 2;
  }));
  EXPECT_GE(frames, 1);
  EXPECT_EQ(PollOnce(h).event, 2);
}

TEST_F(ClientTest, DataConnectionLimits) {
  server.options().stream = false;
  ASSERT_TRUE(server.start());
  const int h = Connect();
  ASSERT_TRUE(WaitState(h, 0));
  auto s = server.waitForSession(kWait);
  const std::string ps2045(2045, 'p');
  ASSERT_TRUE(s->sendRaw(PackStreamHeader("\x01" + ps2045)));             // body 2048: taken
  ASSERT_TRUE(s->sendRaw(PackStreamHeader("\x01" + std::string(2046, 'q'))));  // body 2049: ignored
  ASSERT_TRUE(s->sendRaw(PackFrame(kKeyFrame, 1, 0, nullptr, 0)));        // empty: ignored
  const uint8_t payload[3] = {0x65, 1, 2};
  ASSERT_TRUE(s->sendRaw(PackFrame(kKeyFrame, 2, 0, payload, 3)));
  Polled p;
  ASSERT_TRUE(WaitUntil([&] { return (p = PollOnce(h)).ok; }));
  ASSERT_EQ(p.data.size(), 2045u + 4 + 3);
  EXPECT_EQ(std::string(p.data.begin(), p.data.begin() + 2045), ps2045);
  EXPECT_EQ(vk_media_player_get_connect_result(h), 0);
  // A body above the data connection's limit closes it.
  const uint8_t big[5] = {109, 0x01, 0xD0, 0x07, 0x00};  // 512001
  ASSERT_TRUE(s->sendRaw(big, 5));
  EXPECT_TRUE(WaitState(h, 2));
  EXPECT_TRUE(s->waitForPeerClose(kWait));
}

TEST_F(ClientTest, OversizedOpenReplyClosesTheCandidate) {
  server.options().answer[0] = Answer::Silent;
  ASSERT_TRUE(server.start());
  const int h = Connect();
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s->waitForOpenRequests(1, kWait));
  const uint8_t big[5] = {102, 0x01, 0x20, 0x03, 0x00};  // 204801
  ASSERT_TRUE(s->sendRaw(big, 5));
  EXPECT_TRUE(WaitState(h, 1, 800));  // well before the reply limit
  EXPECT_TRUE(s->waitForPeerClose(kWait));
}

TEST_F(ClientTest, DisconnectClosesAtOnce) {
  server.setSource(source);
  ASSERT_TRUE(server.start());
  const int h = Connect();
  ASSERT_TRUE(WaitState(h, 0));
  vk_media_player_disconnect(h);
  EXPECT_EQ(vk_media_player_get_connect_result(h), 4);
  auto s = server.waitForSession(kWait);
  EXPECT_TRUE(s->waitForPeerClose(kWait));
}

struct JumpCase {
  const char* name;
  uint32_t jump;  // added to the sequence numbers from the second key frame on
};

class SequenceJump : public ClientTest, public ::testing::WithParamInterface<JumpCase> {};

// A server whose sequence numbers jump costs its stream nothing but a few
// statistics values, and another server's stream on the same worker plays
// on meanwhile.
TEST_P(SequenceJump, EveryStreamPlaysOn) {
  mstest::StreamSource jumpy = source;
  jumpy.seq_jump_at = 25;  // the second key frame
  jumpy.seq_jump = GetParam().jump;
  server.setSource(jumpy);
  ASSERT_TRUE(server.start());
  mstest::StandinMediaServer other;
  mstest::StreamSource paced = source;
  paced.paced = true;
  other.setSource(paced);
  ASSERT_TRUE(other.start());
  const int h = Connect();
  const int g = vk_media_player_connect(other.descriptor("cam02").c_str());
  ASSERT_GT(g, 0);
  handles.push_back(g);
  size_t frames[2] = {0, 0};
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 0; i < 2; ++i) {
      Polled p = PollOnce(i == 0 ? h : g);
      if (p.ok) {
        EXPECT_EQ(p.ts, static_cast<int>(frames[i] * 40));
        ++frames[i];
      }
    }
    return frames[0] == source.units.size() && frames[1] == source.units.size();
  })) << frames[0] << " " << frames[1];
  std::vector<double> values(4 * kRecvRateValues);
  int count = static_cast<int>(values.size());
  vk_media_player_get_recv_rate(h, values.data(), count);
  EXPECT_GT(count, 0);
  EXPECT_LE(static_cast<size_t>(count), kRecvRateValues);
  EXPECT_EQ(vk_media_player_get_connect_result(h), 0);
  EXPECT_EQ(vk_media_player_get_connect_result(g), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceJump,
    ::testing::Values(JumpCase{"by_1e8", 100000000u},
                      JumpCase{"to_0xFFFFFFF0", 0xFFFFFFF0u - 26},  // the key frame is number 26
                      JumpCase{"by_0xFFFFFFF0", 0xFFFFFFF0u}),      // wraps: 16 back
    [](const ::testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.name); });

// A caller that stops polling: what waits for it stays within the bound
// while the server keeps sending, and a key frame that finds the lists full
// is kept in place of the frames before it.
TEST_F(ClientTest, WaitingRecordsStayBoundedWhileTheCallerStalls) {
  mstest::StreamSource many = source;
  many.loops = 30;  // 1800 frames, three key frames in every 60
  server.setSource(many);
  ASSERT_TRUE(server.start());
  const int h = Connect();
  auto s = server.waitForSession(kWait);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->waitForStreamDone(kWait));
  // Every record the network thread read has been handed over once the
  // keep-alive reports them all; the last key frame is the 90th.
  ASSERT_TRUE(WaitUntil([&] {
    std::string all;
    for (const auto& k : s->keepAlives()) all += k;
    size_t keys = 0;
    for (char c : all) keys += c == 'I';
    return keys == 90;
  }));
  EXPECT_LE(Client()->IncomingCount(h), kQueuedRecordsLimit);
  // What waited is delivered in order: the two pictures finished before the
  // stall, then from a key frame on every frame without a hole to the end
  // of the stream.
  Tune().pacingOff = true;
  std::vector<Polled> got;
  ASSERT_TRUE(WaitUntil([&] {
    Polled p;
    while ((p = PollOnce(h)).ok) got.push_back(p);
    return Client()->IncomingCount(h) == 0 && Client()->FilledSlots(h) == 0 && !got.empty();
  }));
  Tune().pacingOff = false;
  EXPECT_LE(got.size(), kQueuedRecordsLimit + 2);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0].ts, 0);
  EXPECT_EQ(got[1].ts, 40);
  EXPECT_EQ(got[2].type, 1) << "the picture resumes at a key frame";
  for (size_t i = 3; i < got.size(); ++i) EXPECT_EQ(got[i].ts, got[i - 1].ts + 40) << "frame " << i;
  EXPECT_EQ(got.back().ts, (1800 - 1) * 40) << "the stream's last frame";
}
