// Cloud streams that move to QBMP, against the double of the cloud library,
// the stand-in QBMP server and the real playback engine: over-limit events
// reach the shim's caller unchanged and are followed by "qbmp ok"; the
// stream's frames flow and the engine shows the picture; the old cloud
// stream's events are dropped; QBMP events become the shim's event table.
#include <gtest/gtest.h>
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <qbmp_sdk/qbmp_sdk.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "annexb.h"
#include "cloud_helpers.h"
#include "decoder.h"
#include "player_manager.h"
#include "pxnc_streamex.h"
#include "qbmpserver/standin_server.h"

using namespace cloud_test;
namespace dbl = pxnc_double;

namespace {

std::string Fixture(const std::string& name) {
  const char* dir = getenv("VK_AVDEC_FIXTURES");
  return std::string(dir ? dir : ".") + "/" + name;
}

// What the shim hands its caller, when a test takes the caller's place.
struct ShimEvent {
  int conn, stream, type, code;
  std::string text;
};
// The information is filled for stream-information records and kind and size for video records;
// otherwise they stay zero.
struct ShimFrame {
  int conn, stream, type;
  pxnc_stream_info_t info;
  int kind = 0, size = 0;
};
// Guards both lists, which the shim's callbacks append to while the test polls them.
std::mutex g_shimLock;
std::vector<ShimEvent> g_shimEvents;
std::vector<ShimFrame> g_shimFrames;

void ShimEventProc(int conn, int stream, int type, int code, const char* text) {
  std::lock_guard<std::mutex> g(g_shimLock);
  g_shimEvents.push_back({conn, stream, type, code, text ? text : "(null)"});
}

// Copies the needed values out of the record during the call and keeps no pointer to it. The
// record's real type depends on the frame type, so each cast stands behind its type test.
void ShimFrameProc(int conn, int stream, int type, void* record) {
  ShimFrame f{conn, stream, type, {}};
  if (type == PXNC_FRAME_STREAM_INFO) f.info = *static_cast<pxnc_stream_info_t*>(record);
  if (type == PXNC_FRAME_VIDEO) {
    f.kind = static_cast<pxnc_video_frame_t*>(record)->kind;
    f.size = static_cast<pxnc_video_frame_t*>(record)->size;
  }
  std::lock_guard<std::mutex> g(g_shimLock);
  g_shimFrames.push_back(f);
}

// Returns a copy, so the caller can walk the events without the lock while new ones arrive.
std::vector<ShimEvent> ShimEventsOf(int stream) {
  std::lock_guard<std::mutex> g(g_shimLock);
  std::vector<ShimEvent> out;
  for (auto& e : g_shimEvents)
    if (e.stream == stream) out.push_back(e);
  return out;
}

std::vector<ShimFrame> ShimFramesOf(int stream) {
  std::lock_guard<std::mutex> g(g_shimLock);
  std::vector<ShimFrame> out;
  for (auto& f : g_shimFrames)
    if (f.stream == stream) out.push_back(f);
  return out;
}

class Env : public ::testing::Environment {
 public:
  // Log folder and timings are set before the facade is initialised, so its first player already
  // runs with them. The folder is absolute, under the directory the test runs in.
  void SetUp() override {
    char cwd[4096];
    std::string logs = std::string(getcwd(cwd, sizeof cwd)) + "/logs";
    miravant_player_log_config(logs.c_str(), 1);
    CPlayerManager::Instance().SetTimings(kCloudTimings);
    ASSERT_EQ(miravant_player_init(), 0);
    ASSERT_NE(miravant_player_register_callback(&Events::Callback), 0);
  }
  void TearDown() override { miravant_player_release(); }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env());

QbmpStreamMeta Meta(double fps) {
  QbmpStreamMeta m{};
  m.video_codec = 1;
  m.audio_codec = 0;
  m.width = 320;
  m.height = 240;
  m.fps = fps;
  return m;
}

// The stand-in QBMP server streams the clip in a loop, one frame every 40 ms,
// until the client leaves.
class QbmpPeer {
 public:
  // The access units are loaded before the handler is set, because the handler reads them once a
  // client connects. The index wraps at the clip's end while the time stamp goes on rising by 40,
  // so a looped clip never jumps back in time.
  explicit QbmpPeer(double fps = 25.0) {
    auto stream = annexb::readFile(Fixture("h264_320x240.h264"));
    m_aus = annexb::accessUnits(stream, false);
    server.setOnEstablished([this, fps](qbmptest::Session& s) {
      uint64_t ts = 0;
      for (size_t i = 0; !m_stop; i = (i + 1) % m_aus.size(), ts += 40) {
        bool key = i % 5 == 0;  // the fixture's key frames
        if (!s.sendFrame(key ? QBMP_DATA_VIDEO_KEY : QBMP_DATA_VIDEO_P, m_aus[i].data(),
                         m_aus[i].size(), ts, Meta(fps)))
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the camera's pace
      }
    });
  }
  // The flag ends the endless send loop before the server is told to stop. Both happen in the
  // destructor's body because the access units and the flag are declared after the server, and are
  // therefore destroyed before it.
  ~QbmpPeer() {
    m_stop = true;
    server.stop();
  }
  qbmptest::StandinServer server;

 private:
  std::vector<std::vector<uint8_t>> m_aus;
  std::atomic<bool> m_stop{false};
};

class CloudQbmp : public ::testing::Test {
 protected:
  void SetUp() override { dbl::Reset(); }
};

// The parameter is the over-limit code, -41 or -34, that arrives with the cloud stream's open
// event.
class OverLimit : public CloudQbmp, public ::testing::WithParamInterface<int> {};

TEST_P(OverLimit, StreamMovesToQbmpAndThePictureShows) {
  QbmpPeer peer;
  ASSERT_TRUE(peer.server.start());
  int id = miravant_player_connect(P2p(true, peer.server.address()).c_str(), 0, 0);
  ASSERT_NE(id, 0);
  int conn = -1;
  ASSERT_TRUE(WaitFor([&] { return CloudPlayer(id) && (conn = CloudPlayer(id)->ConnId()) >= 0; }));
  ASSERT_TRUE(dbl::WaitForCall("pxnc_set_conn_mts_list"));
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  // The result is the cloud library's stream id, which the injected stream events must carry; the
  // shim's own id is a different number.
  int cloud = WaitCall("pxnc_stream_open", conn).result;
  dbl::StreamEvent(conn, cloud, PXNC_EVENT_OPEN, GetParam());
  // "qbmp ok" opens the stream; the picture follows.
  ASSERT_TRUE(WaitFor([&] { return Events::Wait(id, 0, 7, nullptr, 0); }, 10000));
  CPlayer* p = CloudPlayer(id);
  ASSERT_TRUE(WaitFor([&] {
    DecoderEntry e;
    return CDecoder::Instance().Lookup(p, &e) && e.frameShown;
  }, 10000));
  // The old cloud stream's break (which would be code 4) is dropped; the
  // QBMP stream's own device-limit notice is not, and it is the next state.
  dbl::StreamEvent(conn, cloud, PXNC_EVENT_BROKEN, -28);
  auto session = peer.server.waitForSession(kWait);
  ASSERT_TRUE(session);
  // Notice 780 leaves the shim as -34, which the player reports as code 3.
  ASSERT_TRUE(session->sendMessage(780, R"({"event":1})"));
  ASSERT_TRUE(WaitFor([&] { return Events::Wait(id, 0, 3, nullptr, 0); }));
  // The filter keeps codes 1 to 4, so the 7 of "qbmp ok" is left out. A break that got through
  // from the old cloud stream would show up here as a 4.
  EXPECT_EQ(Events::Codes(id, 0, true), (std::vector<int>{1, 3}));
  miravant_player_disconnect(id);
  // The player has to end while the peer still exists, since the peer is destroyed when the test
  // returns.
  EXPECT_TRUE(CloudPlayer(id)->WaitStopped(kWait));
}

INSTANTIATE_TEST_SUITE_P(Codes, OverLimit, ::testing::Values(-41, -34),
                         [](const ::testing::TestParamInfo<int>& i) {
                           // The sign is dropped because a test name may not contain a minus: -41
                           // becomes "code41".
                           return "code" + std::to_string(-i.param);
                         });

// The shim with the test in its caller's place.
class Shim : public CloudQbmp {
 protected:
  void SetUp() override {
    CloudQbmp::SetUp();
    pxnc_streamex_init_module(&ShimEventProc, &ShimFrameProc, nullptr);
  }
  void TearDown() override {
    // Back to the cloud player's procedures.
    pxnc_streamex_init_module(&CPxncPlayer::s_pxnc_streamex_event_proc,
                              &CPxncPlayer::s_pxnc_streamex_frame_proc, nullptr);
  }
};

class ShimOverLimit : public Shim, public ::testing::WithParamInterface<int> {};

TEST_P(ShimOverLimit, CallerGetsTheCodeThenQbmpOkAndFrames) {
  QbmpPeer peer(29.97);
  ASSERT_TRUE(peer.server.start());
  // Gives each parameter its own connection number: 9059 for -41 and 9066 for -34.
  const int conn = 9100 + GetParam();
  // With a last argument of 0 the shim opens a cloud stream first and keeps the address for a
  // later move; with 1 it goes straight to QBMP.
  int stream = pxnc_streamex_open(conn, 1, 1, 0, 0, peer.server.address().c_str(), 0);
  ASSERT_GT(stream, 0);
  int cloud = dbl::CallsOf("pxnc_stream_open").back().result;
  dbl::StreamEvent(conn, cloud, PXNC_EVENT_OPEN, GetParam(), "limit");
  // Three frames are enough to see the stream information, the key frame and at least one frame
  // after it.
  ASSERT_TRUE(WaitFor([&] { return ShimFramesOf(stream).size() >= 3; }, 10000));
  auto events = ShimEventsOf(stream);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].code, GetParam());
  EXPECT_EQ(events[0].text, "limit");
  EXPECT_EQ(events[1].type, 0);
  EXPECT_EQ(events[1].code, 0);
  EXPECT_EQ(events[1].text, "qbmp ok");
  auto frames = ShimFramesOf(stream);
  ASSERT_EQ(frames[0].type, PXNC_FRAME_STREAM_INFO);
  EXPECT_EQ(frames[0].info.fps_x10000, 299700);  // rounded, not truncated
  EXPECT_EQ(frames[0].info.width, 320);
  EXPECT_EQ(frames[1].type, PXNC_FRAME_VIDEO);
  EXPECT_EQ(frames[1].kind, PXNC_VIDEO_KEY);
  // The information is forwarded again only when it changes.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i].type, PXNC_FRAME_STREAM_INFO);
  // The old cloud stream's events are dropped, over-limit ones included;
  // QBMP carries no I-frame-only mode.
  dbl::StreamEvent(conn, cloud, PXNC_EVENT_BROKEN, -28);
  dbl::StreamEvent(conn, cloud, PXNC_EVENT_OPEN, -41);
  // Still the two events from before: neither the break nor the second over-limit code was passed
  // on.
  EXPECT_EQ(ShimEventsOf(stream).size(), 2u);
  EXPECT_EQ(pxnc_streamex_set_mode(0, stream, 1), -1);
  EXPECT_EQ(pxnc_streamex_insert_keyframe(conn, stream), 0);  // a QBMP request
  EXPECT_EQ(dbl::CountOf("pxnc_stream_close"), 0);
  EXPECT_EQ(pxnc_streamex_close(conn, stream), 0);
  // After the move the shim does not close the cloud stream, neither at the change itself nor when
  // the caller closes its id.
  EXPECT_EQ(dbl::CountOf("pxnc_stream_close"), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, ShimOverLimit, ::testing::Values(-41, -34),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "code" + std::to_string(-i.param);
                         });

struct QbmpCase {
  const char* name;
  int notice;  // server notice; 0 the server closes the connection
  int code;
  const char* text;
};

class QbmpEvents : public Shim, public ::testing::WithParamInterface<QbmpCase> {};

// The first event is the "qbmp ok" of the connection, so the notice or the closed connection under
// test is the second one.
TEST_P(QbmpEvents, BecomeType1WithTheirCodeAndText) {
  qbmptest::StandinServer server;
  ASSERT_TRUE(server.start());
  const int conn = 9200;
  int stream = pxnc_streamex_open(conn, 1, 1, 0, 0, server.address().c_str(), 1);
  ASSERT_GT(stream, 0);
  EXPECT_EQ(dbl::CountOf("pxnc_stream_open"), 0);  // QBMP at once, no cloud stream
  auto session = server.waitForSession(kWait);
  ASSERT_TRUE(session);
  ASSERT_TRUE(WaitFor([&] { return !ShimEventsOf(stream).empty(); }));
  EXPECT_EQ(ShimEventsOf(stream)[0].text, "qbmp ok");
  if (GetParam().notice)
    ASSERT_TRUE(session->sendMessage(static_cast<uint16_t>(GetParam().notice), R"({"event":1})"));
  else
    session->close();
  ASSERT_TRUE(WaitFor([&] { return ShimEventsOf(stream).size() >= 2; }));
  ShimEvent e = ShimEventsOf(stream)[1];
  EXPECT_EQ(e.conn, conn);
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(e.code, GetParam().code);
  EXPECT_EQ(e.text, GetParam().text);
  EXPECT_EQ(pxnc_streamex_set_mode(0, stream, 1), -1);
  pxnc_streamex_close(conn, stream);
}

// Several notices share a code, and 780 and 785 share the text as well. A notice the shim doesn't
// know arrives with code 3 and "unknown event".
INSTANTIATE_TEST_SUITE_P(
    Table, QbmpEvents,
    ::testing::Values(QbmpCase{"closed", 0, -28, "qbmp disconnected"},
                      QbmpCase{"server_error", 769, -28, "qbmp server error"},
                      QbmpCase{"device_connect", 775, -9, "qbmp device connect failed"},
                      QbmpCase{"device_timeout", 778, -8, "qbmp device timeout"},
                      QbmpCase{"over_limit", 780, -34, "qbmp over limited"},
                      QbmpCase{"over_limit_785", 785, -34, "qbmp over limited"},
                      QbmpCase{"no_permission", 781, -9, "qbmp no permission"},
                      QbmpCase{"data_timeout", 782, -9, "qbmp data timeout"},
                      QbmpCase{"device_closed", 783, -28, "qbmp device closed"},
                      QbmpCase{"unknown", 784, 3, "unknown event"}),
    [](const ::testing::TestParamInfo<QbmpCase>& i) { return std::string(i.param.name); });

TEST_F(Shim, FailedQbmpConnectOnOpenGivesMinusOneAndKeepsTheRecord) {
  qbmptest::StandinServer server;
  ASSERT_TRUE(server.start());
  std::string a = server.address();
  server.stop();  // nothing listens there now
  // The failed open returns no id, so the test works it out: the record takes the number after
  // this one. It stays until it is closed by that id.
  int before = QbmpManager::Instance().NextId();
  EXPECT_EQ(pxnc_streamex_open(9300, 1, 1, 0, 0, a.c_str(), 1), -1);
  EXPECT_TRUE(QbmpManager::Instance().Get(before + 1, nullptr));
  EXPECT_EQ(pxnc_streamex_close(9300, before + 1), 0);
}

}  // namespace
