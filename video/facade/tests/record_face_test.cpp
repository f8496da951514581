// Recording and local files end to end through the flat face: the stand-in QBMP
// server streams an ffmpeg-made H.264 clip with G.711 A-law, the QBMP player
// hands it to the recorder, and the finished file is checked with ffprobe and
// ffmpeg; the recording events arrive through the callback.
#include <gtest/gtest.h>
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <stdlib.h>
#include <time.h>

#include <regex>

#include "fakes.h"
#include "player_manager.h"
#include "qbmpserver/standin_server.h"
#include "record_support.h"
#include "recorder.h"

using namespace mvp;
using namespace mvp_test;
using namespace rec_test;

namespace {

// Milliseconds. Twice the 5000 ms of the local clip, which LocalFile waits for until it has played
// to its end.
constexpr int kWait = 10000;

struct Event {
  int id, type, code;
  std::string json;
};
// Callback writes the list while tests read it, so each access to g_events takes g_lock. The list
// is not cleared between tests; the player id tells their events apart.
std::mutex g_lock;
std::vector<Event> g_events;

void Callback(int id, int type, int code, const char* json) {
  std::lock_guard<std::mutex> g(g_lock);
  // A std::string must not be built from a null pointer, so null json is kept as empty text.
  g_events.push_back({id, type, code, json ? json : ""});
}

// Picks type 5, the recording events, in order of arrival and returns copies, so callers can
// compare them without the lock.
std::vector<Event> RecordEvents(int id) {
  std::lock_guard<std::mutex> g(g_lock);
  std::vector<Event> out;
  for (auto& e : g_events)
    if (e.id == id && e.type == 5) out.push_back(e);
  return out;
}

// Type 0 carries connection changes. The codes are not the player's own state numbers: connected
// is 1 here, and a pushed broken state arrives as 4.
bool Connected(int id) {
  std::lock_guard<std::mutex> g(g_lock);
  for (auto& e : g_events)
    if (e.id == id && e.type == 0 && e.code == 1) return true;
  return false;
}

// Takes the text up to the next quote; without a file_name field the result is empty.
std::string FileNameOf(const std::string& json) {
  std::smatch m;
  if (std::regex_search(json, m, std::regex("\"file_name\":\"([^\"]*)\""))) return m[1];
  return "";
}

// gtest runs SetUp once before the first test and TearDown after the last, so the tests in this
// program share one engine, one set of timings and one callback.
class FacadeEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    SetPlaybackEngine(new FakeEngine());
    char cwd[4096];
    miravant_player_log_config((std::string(getcwd(cwd, sizeof cwd)) + "/logs").c_str(), 1);
    ManagerTimings t;
    // A disconnected player can still be looked up for a while; the test that pushes an event
    // after disconnecting needs that.
    t.deleteDelayMs = 500;
    CPlayerManager::Instance().SetTimings(t);
    RecorderLimits l;
    l.minFreeMB = 1;
    CRecorderTorvik::Instance().SetLimits(l);
    ASSERT_EQ(miravant_player_init(), 0);
    // Here 0 means failure, while for init above 0 means success.
    ASSERT_NE(miravant_player_register_callback(&Callback), 0);
  }
  void TearDown() override { miravant_player_release(); }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FacadeEnv());

class RecordQbmp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(LoadClip().video.empty() || LoadClip().audio.empty()) << "clips missing";
    ASSERT_TRUE(server.start());
    id = miravant_player_connect(server.address().c_str(), 0, 0);
    ASSERT_GT(id, 0);
    session = server.waitForSession(kWait);
    ASSERT_TRUE(session);
    ASSERT_TRUE(WaitFor([&] { return Connected(id); }, kWait));
    auto p = CPlayerManager::Instance().Find(id);
    ASSERT_TRUE(p);
    p->AddListener(&seen, &Collector::Proc);
    dir = NewDir("records");
  }
  void TearDown() override {
    // seen ends with the fixture while a disconnected player may live on for the delete delay, so
    // the listener comes off first. After a test that disconnected by itself the player may be
    // gone already, hence the check.
    if (auto p = CPlayerManager::Instance().Find(id)) p->RemoveListener(&seen);
    miravant_player_disconnect(id);
    if (session) session->waitForPeerClose(kWait);
    server.stop();
  }
  // Streams pictures [0, n) with a 40 ms A-law piece after each and waits
  // until the player handed all of them on.
  void Stream(size_t n) {
    // n must not exceed the clip's pictures or audio pieces. 320 bytes at 8000 one-byte samples a
    // second last 40 ms, as long as one picture at 25 a second, so both get the time i * 40.
    const Clip& c = LoadClip();
    QbmpStreamMeta meta{};
    meta.video_codec = 1;
    meta.audio_codec = 1;  // G.711 A-law
    meta.width = 320;
    meta.height = 240;
    meta.fps = 25.0;
    meta.channels = 1;
    meta.sample_rate = 8000;
    meta.bits = 16;
    for (size_t i = 0; i < n; ++i) {
      const Bytes& v = c.video[i];
      ASSERT_TRUE(session->sendFrame(IsKey(v) ? QBMP_DATA_VIDEO_KEY : QBMP_DATA_VIDEO_P, v.data(),
                                     v.size(), i * 40, meta));
      ASSERT_TRUE(session->sendFrame(QBMP_DATA_AUDIO, c.audio[i].data(), 320, i * 40, meta));
    }
    // The counts must equal n and seen is not emptied, so this works for one Stream call per test.
    ASSERT_TRUE(WaitFor(
        [&] { return seen.Video() == n && seen.Of({FRAME_AUDIO}).size() == n; }, kWait));
  }
  std::vector<int> Codes() {
    std::vector<int> out;
    for (auto& e : RecordEvents(id)) out.push_back(e.code);
    return out;
  }

  qbmptest::StandinServer server;
  std::shared_ptr<qbmptest::Session> session;
  Collector seen;
  int id = 0;
  std::string dir;
};

TEST_F(RecordQbmp, LiveStreamBecomesAFileStandardToolsRead) {
  ASSERT_EQ(miravant_player_record_start(id, 0, dir.c_str(), "cam1"), 0);
  // Streaming waits for event 1, so the recorder is running before the first picture and the file
  // can hold the whole clip.
  ASSERT_TRUE(WaitFor([&] { return Codes() == std::vector<int>{1}; }, kWait));
  Stream(LoadClip().video.size());
  EXPECT_EQ(miravant_player_record_stop(id), 0);
  ASSERT_TRUE(WaitFor([&] { return Codes().size() == 5; }, kWait));
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 4, 8, 8}));
  auto ev = RecordEvents(id);
  // ev[2] has code 4 and ev[3] has code 8; both must name the one file in the folder.
  std::string name = FileNameOf(ev[2].json);
  const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{2}";
  EXPECT_TRUE(std::regex_match(name, std::regex("cam1_" + stamp + "_" + stamp + "\\.mp4")))
      << name;
  EXPECT_EQ(FileNameOf(ev[3].json), name);
  ASSERT_EQ(FilesIn(dir), std::vector<std::string>{name});
  std::string file = dir + "/" + name;
  EXPECT_EQ(Probe(file, "stream=codec_name,width,height"), "h264,320,240\npcm_alaw\n");
  EXPECT_TRUE(DecodesCleanly(file));
  // The pictures are the ones the player handed in, which are the clip's.
  std::vector<std::string> md5 = VideoMd5(file);
  // 125 pictures at 25 a second are 5 seconds. Comparing with the handed-on pictures as well as
  // the clip's tells a loss in the player from one in the recorder. The scratch files lie beside
  // dir, not in it.
  EXPECT_EQ(md5.size(), 125u);
  EXPECT_EQ(md5, Md5OfUnits(seen.VideoBytes(), dir + ".handed.h264"));
  EXPECT_EQ(md5, Md5OfUnits(LoadClip().video, dir + ".clip.h264"));
}

TEST_F(RecordQbmp, DisconnectWhileRecordingLeavesAPlayableFileAndReportsTheStop) {
  ASSERT_EQ(miravant_player_record_start(id, 0, dir.c_str(), "cam2"), 0);
  Stream(60);
  // No record_stop is called: disconnecting has to finish the file and give the same five codes as
  // a normal stop.
  EXPECT_EQ(miravant_player_disconnect(id), 0);
  ASSERT_TRUE(WaitFor([&] { return Codes().size() == 5; }, kWait));
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 4, 8, 8}));
  auto files = FilesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], FileNameOf(RecordEvents(id)[2].json));
  EXPECT_TRUE(DecodesCleanly(dir + "/" + files[0]));
  EXPECT_EQ(VideoMd5(dir + "/" + files[0]).size(), 60u);
  EXPECT_FALSE(CRecorderTorvik::Instance().IsRecording(CPlayerManager::Instance().Find(id).get()));
}

TEST_F(RecordQbmp, DisconnectWithoutRecordingReportsNoRecordingEvents) {
  Stream(5);
  EXPECT_EQ(miravant_player_disconnect(id), 0);
  // The stop of the stream comes through; a recording event would have come
  // before it.
  auto p = CPlayerManager::Instance().Find(id);
  ASSERT_TRUE(p);
  // Serves as a marker: it reaches the callback as type 0 with code 4, and the list is checked for
  // recording events after that.
  p->PushConnectEvent(PLAYER_CONNECT_STATE_BROKEN);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto& e : g_events)
          if (e.id == id && e.type == 0 && e.code == 4) return true;
        return false;
      },
      kWait));
  EXPECT_TRUE(RecordEvents(id).empty());
}

}  // namespace

namespace {

TEST(LocalFile, AnExistingFileIsPlayedByTheMp4PlayerWithItsPosition) {
  std::string file = Clips() + "/ff_video.mp4";
  int id = miravant_player_connect(file.c_str(), 0, 0);
  ASSERT_GT(id, 0);
  auto p = CPlayerManager::Instance().Find(id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetType(), PLAYER_TYPE_MP4);
  // Finds the first match and copies its json while the lock is held; null is passed where just
  // the presence matters.
  auto has = [&](int type, int code, std::string* json) {
    std::lock_guard<std::mutex> g(g_lock);
    for (auto& e : g_events)
      if (e.id == id && e.type == type && e.code == code) {
        if (json) *json = e.json;
        return true;
      }
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return has(0, 1, nullptr); }, kWait));
  std::string pos;
  ASSERT_TRUE(WaitFor([&] { return has(3, 0, &pos); }, kWait));
  // The duration is in milliseconds, 5000 for the five-second clip.
  EXPECT_NE(pos.find("\"duration_time\":5000"), std::string::npos) << pos;
  EXPECT_TRUE(WaitFor([&] { return p->GetConnectState() == PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK; },
                      kWait));
  EXPECT_EQ(miravant_player_disconnect(id), 0);
}

}  // namespace
