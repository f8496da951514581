// The player manager through the flat face: ids, address dispatch, events and
// their JSON texts, the re-entrant lock, life cycle with lowered timings,
// recorder hand-off and release.
#include <gtest/gtest.h>
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <stdlib.h>
#include <unistd.h>

#include <time.h>

#include <fstream>
#include <iterator>

#include "fakes.h"
#include "player_manager.h"
#include "recorder_hook.h"

using namespace mvp;
using namespace mvp_test;

namespace {

struct Event {
  int id, type, code;
  std::string json;
};

std::mutex g_evLock;
std::vector<Event> g_events;
std::function<void(const Event&)> g_hook;  // runs inside the callback

void Callback(int id, int type, int code, const char* json) {
  Event e{id, type, code, json ? json : "(null)"};
  std::function<void(const Event&)> hook;
  {
    std::lock_guard<std::mutex> g(g_evLock);
    g_events.push_back(e);
    hook = g_hook;
  }
  if (hook) hook(e);
}

std::vector<Event> EventsOf(int id) {
  std::lock_guard<std::mutex> g(g_evLock);
  std::vector<Event> out;
  for (auto& e : g_events)
    if (e.id == id) out.push_back(e);
  return out;
}

bool WaitEvent(int id, int type, int code, Event* out = nullptr, int ms = 3000) {
  return WaitFor(
      [&] {
        for (auto& e : EventsOf(id))
          if (e.type == type && e.code == code) {
            if (out) *out = e;
            return true;
          }
        return false;
      },
      ms);
}

FakeEngine* g_engine = nullptr;
std::atomic<int> g_destroyed{0};
// What the next player made by the factory looks like.
std::function<void(FakePlayer*)> g_shape;
std::atomic<bool> g_factoryRefuses{false};

const ManagerTimings kFast{400, 150, 20, 3000};

CPlayer* MakeFake(int) {
  if (g_factoryRefuses) return nullptr;
  auto* p = new FakePlayer();
  p->destroyed = &g_destroyed;
  if (g_shape) g_shape(p);
  return p;
}

class FacadeEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    g_engine = new FakeEngine();
    SetPlaybackEngine(g_engine);
    char cwd[4096];
    std::string logs = std::string(getcwd(cwd, sizeof cwd)) + "/logs";
    miravant_player_log_config(logs.c_str(), 1);
    CPlayerManager& m = CPlayerManager::Instance();
    m.SetTimings(kFast);
    m.SetPlayerFactory(&MakeFake);
    ASSERT_EQ(miravant_player_init(), 0);
    ASSERT_NE(miravant_player_register_callback(&Callback), 0);
  }
  void TearDown() override {
    miravant_player_release();
    CPlayerManager::Instance().ClearForTest();
    SetPlaybackEngine(nullptr);
  }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FacadeEnv());

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shape = nullptr;
    g_factoryRefuses = false;
    std::lock_guard<std::mutex> g(g_evLock);
    g_hook = nullptr;
  }
  void TearDown() override {
    std::lock_guard<std::mutex> g(g_evLock);
    g_hook = nullptr;
  }
  static FakePlayer* P(int id) {
    return static_cast<FakePlayer*>(CPlayerManager::Instance().Find(id).get());
  }
};

TEST_F(Manager, IdsRiseAndAreNotReusedAfterDeletion) {
  int a = miravant_player_connect("rtsp://127.0.0.1:1/a", 0, 0);
  int b = miravant_player_connect("rtsp://127.0.0.1:1/b", 0, 0);
  ASSERT_NE(a, 0);
  EXPECT_EQ(b, a + 1);
  miravant_player_disconnect(b);
  ASSERT_TRUE(WaitFor([&] { return !CPlayerManager::Instance().Find(b); }));
  int c = miravant_player_connect("rtsp://127.0.0.1:1/c", 0, 0);
  EXPECT_EQ(c, b + 1);
  miravant_player_disconnect(a);
  miravant_player_disconnect(c);
}

TEST_F(Manager, DisconnectTwiceThenAbsentAfterDeletion) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/live", 0, 0);
  ASSERT_NE(id, 0);
  std::weak_ptr<CPlayer> weak = CPlayerManager::Instance().Find(id);
  EXPECT_EQ(miravant_player_disconnect(id), 0);
  EXPECT_EQ(miravant_player_disconnect(id), 1);  // still in the table, no decoder entry
  EXPECT_EQ(miravant_player_show(id, nullptr, 0, 0, 1, 1), 1);
  ASSERT_TRUE(WaitFor([&] { return !CPlayerManager::Instance().Find(id); }));
  EXPECT_EQ(miravant_player_disconnect(id), -1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(Manager, ClosedPlayerIsKeptForTheDelayAndUntilItsThreadLeft) {
  g_shape = [](FakePlayer* p) { p->slowExit = true; };
  int id = miravant_player_connect("rtmp://127.0.0.1:1/app/s", 0, 0);
  ASSERT_NE(id, 0);
  auto keep = CPlayerManager::Instance().Find(id);
  uint32_t t0 = GetTickMs();
  miravant_player_disconnect(id);
  ASSERT_TRUE(WaitFor([&] { return !CPlayerManager::Instance().Find(id); }));
  EXPECT_GE(GetTickMs() - t0, kFast.deleteDelayMs);
  EXPECT_FALSE(keep->InThread());
}

TEST_F(Manager, PlayerWhoseThreadEndedAloneIsNotDeleted) {
  g_shape = [](FakePlayer* p) { p->threadEndsAlone = true; };
  int id = miravant_player_connect("rtsp://127.0.0.1:1/x", 0, 0);
  ASSERT_NE(id, 0);
  ASSERT_TRUE(WaitFor([&] { return !P(id)->InThread(); }));
  // Several deletion delays later it is still there: only closed players go.
  uint32_t t0 = GetTickMs();
  WaitFor([&] { return GetTickMs() - t0 > kFast.deleteDelayMs * 2; });
  EXPECT_NE(CPlayerManager::Instance().Find(id), nullptr);
  miravant_player_disconnect(id);
}

struct StateCase {
  const char* name;
  int state;
  int code;  // 0: nothing
};

class ConnectStates : public Manager, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ConnectStates, MapToCallbackCodes) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  ASSERT_NE(id, 0);
  P(id)->PushConnectEvent(GetParam().state);
  P(id)->PushVideoEvent(3);  // a marker, delivered after it in the same pass
  ASSERT_TRUE(WaitEvent(id, 0, 7));
  auto ev = EventsOf(id);
  if (GetParam().code == 0) {
    ASSERT_EQ(ev.size(), 1u);
  } else {
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, 0);
    EXPECT_EQ(ev[0].code, GetParam().code);
    EXPECT_EQ(ev[0].json, "");
  }
  miravant_player_disconnect(id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectStates,
    ::testing::Values(StateCase{"connecting", 1, 0}, StateCase{"failed", 2, 2},
                      StateCase{"connected", 3, 1}, StateCase{"overLimit", 4, 3},
                      StateCase{"dataTimeout", 5, 2}, StateCase{"broken", 6, 4},
                      StateCase{"endOfFile", 7, 0}, StateCase{"disconnected", 8, 4},
                      StateCase{"unknown", 42, 0}),
    [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

TEST_F(Manager, VideoEventsBecomeCodesFiveToSeven) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  for (int e : {1, 2, 3}) P(id)->PushVideoEvent(e);
  ASSERT_TRUE(WaitEvent(id, 0, 7));
  std::vector<int> codes;
  for (auto& e : EventsOf(id)) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int>{5, 6, 7}));
  miravant_player_disconnect(id);
}

TEST_F(Manager, EventsFlowForTheWindowAfterStopThenStop) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  auto keep = CPlayerManager::Instance().Find(id);
  miravant_player_disconnect(id);
  ASSERT_TRUE(WaitFor([&] { return !keep->IsAlive(); }));
  keep->PushConnectEvent(PLAYER_CONNECT_STATE_BROKEN);
  ASSERT_TRUE(WaitEvent(id, 0, 4));
  ASSERT_TRUE(WaitFor([&] { return keep->StoppedMs() > kFast.eventWindowMs + 20; }));
  keep->PushConnectEvent(PLAYER_CONNECT_STATE_FAILED);
  uint32_t t0 = GetTickMs();
  WaitFor([&] { return GetTickMs() - t0 > 60; });
  EXPECT_FALSE(WaitEvent(id, 0, 2, nullptr, 1));
}

TEST_F(Manager, DisconnectFromInsideTheCallback) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  std::atomic<int> result{99};
  {
    std::lock_guard<std::mutex> g(g_evLock);
    g_hook = [&](const Event& e) {
      if (e.id == id && e.type == 0 && e.code == 1) result = miravant_player_disconnect(id);
    };
  }
  P(id)->PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTED);
  ASSERT_TRUE(WaitFor([&] { return result != 99; }));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(CPlayerManager::Instance().Find(id)->IsRunning());
}

TEST_F(Manager, SilentStartIsReportedAsConnectFailure) {
  g_shape = [](FakePlayer* p) { p->openResult = -1; };
  int id = miravant_player_connect("rtsp://127.0.0.1:1/x", 0, 0);
  ASSERT_NE(id, 0);
  EXPECT_TRUE(WaitEvent(id, 0, 2));
  int talk = miravant_player_intercom_start("qbmp://127.0.0.1:1/talk", 0);
  ASSERT_NE(talk, 0);
  EXPECT_TRUE(WaitEvent(talk, 6, 2));
  miravant_player_disconnect(id);
  miravant_player_intercom_stop(talk);
}

struct TalkCase {
  const char* name;
  int state, code;
};

class TalkStates : public Manager, public ::testing::WithParamInterface<TalkCase> {};

TEST_P(TalkStates, ArriveAsTypeSix) {
  int id = miravant_player_intercom_start("qbmp://127.0.0.1:1/talk", 1);
  ASSERT_NE(id, 0);
  EXPECT_EQ(P(id)->GetMode(), PLAYER_MODE_TALK);
  P(id)->PushConnectEvent(GetParam().state);
  EXPECT_TRUE(WaitEvent(id, 6, GetParam().code));
  for (auto& e : EventsOf(id)) EXPECT_EQ(e.type, 6);
  EXPECT_EQ(miravant_player_intercom_stop(id), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TalkStates,
                         ::testing::Values(TalkCase{"connected", 3, 1}, TalkCase{"failed", 2, 2},
                                           TalkCase{"timeout", 5, 2}, TalkCase{"limit", 4, 2},
                                           TalkCase{"broken", 6, 3}),
                         [](const ::testing::TestParamInfo<TalkCase>& i) {
                           return std::string(i.param.name);
                         });

struct SpeedCase {
  const char* name;
  int speed;
  const char* text;
};

class Speeds : public Manager, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speeds, ReachThePlayerWithoutTheX) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  miravant_player_set_speed(id, GetParam().speed);
  ASSERT_EQ(P(id)->plays.size(), 1u);
  EXPECT_EQ(P(id)->plays[0], GetParam().text);
  miravant_player_disconnect(id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Speeds,
    ::testing::Values(SpeedCase{"x2", 1, "2"}, SpeedCase{"x4", 2, "4"}, SpeedCase{"x8", 3, "8"},
                      SpeedCase{"x16", 4, "16"}, SpeedCase{"half", -1, "1/2"},
                      SpeedCase{"quarter", -2, "1/4"}, SpeedCase{"eighth", -3, "1/8"},
                      SpeedCase{"sixteenth", -4, "1/16"}, SpeedCase{"fiveIsNormal", 5, "1"},
                      SpeedCase{"minusFiveIsNormal", -5, "1"}, SpeedCase{"zeroIsNormal", 0, "1"}),
    [](const ::testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

TEST_F(Manager, PauseResumeStepSkipAndKeyFrameReachThePlayer) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  miravant_player_pause(id);
  miravant_player_resume(id);
  EXPECT_EQ(P(id)->plays, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(miravant_player_step(id), 1);
  EXPECT_EQ(miravant_player_file_skip(id, 77), 77);
  EXPECT_EQ(miravant_player_request_i_frame(id), 1);
  miravant_player_disconnect(id);
}

TEST_F(Manager, EveryIdOperationOnAnAbsentIdChangesNothing) {
  const int absent = 0x7fffff00;
  g_engine->Clear();
  EXPECT_EQ(miravant_player_disconnect(absent), -1);
  EXPECT_EQ(miravant_player_disconnect(0), -1);
  EXPECT_EQ(miravant_player_show(absent, nullptr, 0, 0, 1, 1), -1);
  EXPECT_EQ(miravant_player_hide(absent), -1);
  EXPECT_EQ(miravant_player_ratio_show(absent, 1), -1);
  EXPECT_EQ(miravant_player_mute(absent, true), -1);
  EXPECT_EQ(miravant_player_mute(absent, false), -1);
  EXPECT_EQ(miravant_player_step(absent), -1);
  EXPECT_EQ(miravant_player_file_skip(absent, 1), -1);
  EXPECT_EQ(miravant_player_request_i_frame(absent), -1);
  EXPECT_EQ(miravant_player_snapshot(absent, 0, "x.bmp"), -1);
  EXPECT_EQ(miravant_player_record_start(absent, 0, ".", "n"), -1);
  EXPECT_EQ(miravant_player_record_stop(absent), -1);
  EXPECT_EQ(miravant_player_intercom_stop(absent), -1);
  EXPECT_EQ(miravant_player_ios_get_view(absent), nullptr);
  miravant_player_close_sound(absent);
  miravant_player_pause(absent);
  miravant_player_resume(absent);
  miravant_player_set_speed(absent, 1);
  miravant_player_skip(absent, "2021-05-12 11:37:48");
  miravant_player_android_set_env(absent, 1);
  EXPECT_TRUE(g_engine->Calls().empty());
}

TEST_F(Manager, WindowOperationsReachTheEngine) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  int w = 0;
  EXPECT_EQ(miravant_player_show(id, &w, 1, 2, 3, 4), 0);
  EXPECT_EQ(miravant_player_ratio_show(id, 1), 0);
  EXPECT_NE(miravant_player_ios_get_view(id), nullptr);
  EXPECT_EQ(miravant_player_mute(id, false), 0);
  EXPECT_EQ(miravant_player_mute(id, true), 0);
  EXPECT_EQ(miravant_player_hide(id), 0);
  EXPECT_EQ(miravant_player_snapshot(id, 0, "none.bmp"), -2);  // nothing decoded yet
  EXPECT_EQ(miravant_player_disconnect(id), 0);
  EXPECT_EQ(miravant_player_snapshot(id, 0, "none.bmp"), 1);
}

// ---- address dispatch ---------------------------------------------------------

struct AddrCase {
  const char* name;
  const char* address;
  int type;
};

class Addresses : public Manager, public ::testing::WithParamInterface<AddrCase> {};

TEST_P(Addresses, PickThePlayerType) {
  std::ofstream("clip.mp4") << "x";
  EXPECT_EQ(CPlayerManager::AddressType(GetParam().address), GetParam().type);
  int id = miravant_player_connect(GetParam().address, 0, 0);
  if (GetParam().type == 0) {
    EXPECT_EQ(id, 0);
    return;
  }
  ASSERT_NE(id, 0);
  EXPECT_EQ(P(id)->GetType(), GetParam().type);
  EXPECT_EQ(P(id)->openedWith, GetParam().address);
  miravant_player_disconnect(id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Addresses,
    ::testing::Values(AddrCase{"qbmp", "qbmp://127.0.0.1:7000/live?token=t", 2},
                      AddrCase{"rtsp", "rtsp://u:p@127.0.0.1/h264", 3},
                      AddrCase{"velko", "velko://127.0.0.1:9000/cam", 5},
                      AddrCase{"rtmp", "rtmp://127.0.0.1/live/s", 6},
                      AddrCase{"localFile", "clip.mp4", 1},
                      AddrCase{"upperCaseScheme", "RTSP://127.0.0.1/x", 0},
                      AddrCase{"missingFile", "nothere.mp4", 0},
                      AddrCase{"qbmPrefixOnly", "qbm", 0}, AddrCase{"empty", "", 0},
                      AddrCase{"garbageJson", "{\"code\":1}", 0}),
    [](const ::testing::TestParamInfo<AddrCase>& i) { return std::string(i.param.name); });

TEST_F(Manager, NullAddressAndMissingPlayerClassGiveZeroAndNoEvent) {
  EXPECT_EQ(miravant_player_connect(nullptr, 0, 0), 0);
  g_factoryRefuses = true;
  EXPECT_EQ(miravant_player_connect("rtsp://127.0.0.1/x", 0, 0), 0);
  EXPECT_EQ(miravant_player_intercom_start("qbmp://127.0.0.1/x", 0), 0);
  EXPECT_EQ(miravant_player_intercom_start(nullptr, 0), 0);
}

TEST_F(Manager, EngineWithoutFreePlayerRefusesConnect) {
  static std::atomic<int> mine{0};
  g_shape = [](FakePlayer* p) { p->destroyed = &mine; };
  g_engine->refuseCreate = true;
  EXPECT_EQ(miravant_player_connect("rtsp://127.0.0.1/x", 0, 0), 0);
  g_engine->refuseCreate = false;
  EXPECT_EQ(mine, 1);  // the new player was destroyed at once
}

TEST_F(Manager, CloudDescriptionMakesACloudPlayer) {
  const char* info =
      "{\"p2p_connections\":[{\"device_id\":\"D1\",\"token\":\"T\",\"p2p_nodes\":[]}]}";
  int id = miravant_player_connect(info, 2, 1);
  ASSERT_NE(id, 0);
  EXPECT_EQ(P(id)->GetType(), PLAYER_TYPE_CLOUD);
  EXPECT_EQ(P(id)->openedWith, "D1");
  miravant_player_disconnect(id);
  EXPECT_EQ(miravant_player_connect("{\"not\":\"a description\"}", 0, 0), 0);
}

// ---- query answers, positions and recording events ------------------------------

const char* kInfo = "{\"p2p_connections\":[{\"device_id\":\"D\",\"token\":\"T\"}]}";

TEST_F(Manager, RecordDatesAnsweredOnceAsJson) {
  g_shape = [](FakePlayer* p) {
    p->dates = {"20210501", "2021-05-02", "a-date-text-longer-than-fifteen"};
  };
  int id = miravant_player_query_record_dates(kInfo, 0, 0, "20210501", "20210531");
  ASSERT_NE(id, 0);
  Event e;
  ASSERT_TRUE(WaitEvent(id, 1, 0, &e));
  EXPECT_EQ(e.json,
            "{\"method\":\"player_record_dates_query\",\"result\":{\"dates\":[\"20210501\","
            "\"2021-05-02\",\"a-date-text-lon\"]},\"error\":{\"errorcode\":0}}");
  EXPECT_EQ(P(id)->GetMode(), 0);
  EXPECT_EQ(EventsOf(id).size(), 1u);
  miravant_player_disconnect(id);
}

TEST_F(Manager, FailedRecordQueryCarriesItsResultAndNoJson) {
  g_shape = [](FakePlayer* p) { p->queryResult = -7; };
  int id = miravant_player_query_record_dates(kInfo, 0, 0, "a", "b");
  Event e;
  ASSERT_TRUE(WaitEvent(id, 1, -7, &e));
  EXPECT_EQ(e.json, "");
  miravant_player_disconnect(id);
  EXPECT_EQ(miravant_player_query_record_dates("{}", 0, 0, "a", "b"), 0);
  EXPECT_EQ(miravant_player_query_records(nullptr, 0, 0, "a", "b"), 0);
  EXPECT_EQ(miravant_player_play_record("nonsense", 0, 0, "f"), 0);
}

TEST_F(Manager, RecordListWithEndTimeAndTypeWords) {
  g_shape = [](FakePlayer* p) {
    p->records = {{"2021-05-12 11:37:48", 61000, "a\"b.mp4", 4000000000u, 'M'},
                  {"2021-05-12 23:59:30", 45000, "c.mp4", 1, 'Z'}};
  };
  int id = miravant_player_query_records(kInfo, 0, 0, "a", "b");
  Event e;
  ASSERT_TRUE(WaitEvent(id, 2, 0, &e));
  EXPECT_EQ(e.json,
            "{\"method\":\"player_records_query\",\"result\":{\"records\":["
            "{\"begin_time\":\"2021-05-12 11:37:48\",\"end_time\":\"2021-05-12 11:38:49\","
            "\"file_size\":4000000000,\"file_name\":\"a\\\"b.mp4\",\"type\":\"motion\"},"
            "{\"begin_time\":\"2021-05-12 23:59:30\",\"end_time\":\"2021-05-13 00:00:15\","
            "\"file_size\":1,\"file_name\":\"c.mp4\",\"type\":\"unknown\"}]},"
            "\"error\":{\"errorcode\":0}}");
  miravant_player_disconnect(id);
}

TEST_F(Manager, PositionsOnceASecondAsJson) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/vod", 0, 0);
  FakePlayer* fp = P(id);
  {
    std::lock_guard<std::mutex> g(fp->m);
    fp->progressText = "20210512113748";
    fp->progressDuration = 100;
    fp->progressPast = 5;
  }
  Event e;
  ASSERT_TRUE(WaitFor([&] {
    int n = 0;
    for (auto& x : EventsOf(id)) n += x.type == 3;
    return n >= 2;
  }));
  auto ev = EventsOf(id);
  std::vector<std::string> texts;
  for (auto& x : ev)
    if (x.type == 3 && texts.size() < 2) texts.push_back(x.json);
  EXPECT_EQ(texts[0],
            "{\"method\":\"player_play_time_pos\",\"result\":{\"time_pos\":\"20210512113748\"},"
            "\"error\":{\"errorcode\":0}}");
  EXPECT_EQ(texts[1],
            "{\"method\":\"player_play_file_pos\",\"result\":{\"duration_time\":100,"
            "\"past_time\":5},\"error\":{\"errorcode\":0}}");
  miravant_player_disconnect(id);
}

struct RecCase {
  const char* name;
  int kind, result, code;
};

class RecordEvents : public Manager, public ::testing::WithParamInterface<RecCase> {};

TEST_P(RecordEvents, KindAndResultGiveTheCode) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  PlayerRecordEvent ev;
  ev.kind = GetParam().kind;
  ev.result = GetParam().result;
  snprintf(ev.time, sizeof ev.time, "20210512113748");
  snprintf(ev.file_name, sizeof ev.file_name, "cam\\1.mp4");
  P(id)->PushRecordEvent(ev);
  P(id)->PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTED);
  ASSERT_TRUE(WaitEvent(id, 0, 1));
  ASSERT_TRUE(WaitFor([&] { return P(id)->PopRecordEvent(nullptr) == -1; }));
  Event e;
  if (GetParam().code == 0) {
    for (auto& x : EventsOf(id)) EXPECT_NE(x.type, 5);
  } else {
    ASSERT_TRUE(WaitEvent(id, 5, GetParam().code, &e));
    EXPECT_EQ(e.json,
              "{\"method\":\"player_record\",\"result\":{\"time\":\"20210512113748\","
              "\"file_name\":\"cam\\\\1.mp4\"},\"error\":{\"errorcode\":0}}");
  }
  miravant_player_disconnect(id);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordEvents,
    ::testing::Values(RecCase{"started", 0, 0, 1}, RecCase{"startedAnyResult", 0, 1, 1},
                      RecCase{"opened", 1, 0, 2}, RecCase{"openFailed", 1, 1, 3},
                      RecCase{"closed", 2, 0, 4}, RecCase{"closedFailed", 2, 1, 5},
                      RecCase{"stopped", 3, 0, 8}, RecCase{"writeFailed", 4, 0, 6},
                      RecCase{"diskFull", 5, 0, 7}, RecCase{"unknownKind", 6, 0, 0}),
    [](const ::testing::TestParamInfo<RecCase>& i) { return std::string(i.param.name); });

TEST_F(Manager, WithoutCallbackQueuesAreStillDrained) {
  miravant_player_register_callback(nullptr);
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  P(id)->PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTED);
  P(id)->PushVideoEvent(1);
  EXPECT_TRUE(WaitFor([&] {
    auto p = P(id);
    return p->PopConnectEvent() == -1 && p->PopVideoEvent() == -1;
  }));
  miravant_player_register_callback(&Callback);
  EXPECT_TRUE(EventsOf(id).empty());
  miravant_player_disconnect(id);
}

// ---- recorder hand-off -----------------------------------------------------------

class FakeRecorder : public IRecorder {
 public:
  std::mutex m;
  std::vector<CPlayer*> removed;
  std::vector<int> aliveAtRemove;
  int Add(CPlayer*, const char*, const char*) override { return 0; }
  int Remove(CPlayer* p) override {
    std::lock_guard<std::mutex> g(m);
    removed.push_back(p);
    aliveAtRemove.push_back(g_destroyed.load());
    return 1;
  }
  int Start() override { return 0; }
  void Stop() override {}
};

TEST_F(Manager, RecordingEndsWhenThePlayerIsDisconnected) {
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  IRecorder* builtIn = Recorder();
  SetRecorder(nullptr);
  EXPECT_EQ(miravant_player_record_start(id, 0, ".", "cam"), -1);  // no recorder built in
  EXPECT_EQ(miravant_player_record_stop(id), 1);
  FakeRecorder rec;
  SetRecorder(&rec);
  CPlayer* raw = CPlayerManager::Instance().Find(id).get();
  int destroyedBefore = g_destroyed;
  EXPECT_EQ(miravant_player_record_start(id, 0, ".", "cam"), 0);
  EXPECT_EQ(miravant_player_disconnect(id), 0);  // the bridge's result, not the recorder's
  {
    std::lock_guard<std::mutex> g(rec.m);
    ASSERT_EQ(rec.removed.size(), 1u);
    EXPECT_EQ(rec.removed[0], raw);
    EXPECT_EQ(rec.aliveAtRemove[0], destroyedBefore);  // before destruction
  }
  ASSERT_TRUE(WaitFor([&] { return !CPlayerManager::Instance().Find(id); }));
  SetRecorder(builtIn);
}

// Releases and sets up again; later tests run on the new set-up.
TEST_F(Manager, ZzReleaseWaitsForPlayerThreadsAndStopsEvents) {
  g_shape = [](FakePlayer* p) { p->slowExit = true; };
  int id = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  auto keep = CPlayerManager::Instance().Find(id);
  miravant_player_release();
  EXPECT_FALSE(keep->InThread());
  EXPECT_FALSE(CPlayerManager::Instance().IsAlive());
  keep->PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTED);
  EXPECT_FALSE(WaitEvent(id, 0, 1, nullptr, 50));
  EXPECT_EQ(miravant_player_init(), 0);
  int again = miravant_player_connect("qbmp://127.0.0.1:1/s", 0, 0);
  P(again)->PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTED);
  EXPECT_TRUE(WaitEvent(again, 0, 1));
  miravant_player_disconnect(again);
}

}  // namespace

namespace {

TEST_F(Manager, LogsNeverHoldTokensOrStreamCredentials) {
  int a = miravant_player_connect("qbmp://127.0.0.1:7000/live?token=s3cretTok&ch=1", 0, 0);
  int b = miravant_player_connect("rtsp://admin:s3cretPw@127.0.0.1/h264", 0, 0);
  int c = miravant_player_intercom_start("rtsp://admin:s3cretTalk@127.0.0.1/t", 0);
  EXPECT_EQ(miravant_player_connect("{\"p2p_connections\":5,\"token\":\"s3cretCloud\"}", 0, 0), 0);
  EXPECT_EQ(miravant_player_query_records("{\"live_urls\":1,\"token\":\"s3cretQ\"}", 0, 0, "a", "b"),
            0);
  EXPECT_EQ(miravant_player_connect("garbage?token=s3cretGarbage", 0, 0), 0);
  // A cloud description whose texts hold addresses of their own.
  int d = miravant_player_intercom_start(
      "{\"data\":{\"devices\":[{\"device_id\":\"D\",\"token\":\"s3cretDesc\"}],"
      "\"channels\":[{\"qbmp_url\":\"qbmp://127.0.0.1:7000/live\"}]}}",
      0);
  miravant_player_intercom_stop(d);
  miravant_player_disconnect(a);
  miravant_player_disconnect(b);
  miravant_player_intercom_stop(c);
  time_t t = time(nullptr);
  struct tm tmv;
  localtime_r(&t, &tmv);
  char name[64];
  snprintf(name, sizeof name, "logs/%.4d-%.2d-%.2d.log", tmv.tm_year + 1900, tmv.tm_mon + 1,
           tmv.tm_mday);
  std::ifstream f(name);
  std::string log((std::istreambuf_iterator<char>(f)), {});
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_NE(log.find("token=***"), std::string::npos);
  EXPECT_NE(log.find("rtsp://***@127.0.0.1/h264"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Manager, RegisteredPlayerClassesServeOnlyTheirType) {
  CPlayerManager& m = CPlayerManager::Instance();
  m.SetPlayerFactory(nullptr);
  m.SetPlayerClass(PLAYER_TYPE_RTMP, nullptr);  // the built-in one, when qmc is built
  m.SetPlayerClass(PLAYER_TYPE_RTSP, [] { return static_cast<CPlayer*>(new FakePlayer()); });
  int id = miravant_player_connect("rtsp://127.0.0.1/x", 0, 0);
  EXPECT_NE(id, 0);
  EXPECT_EQ(miravant_player_connect("rtmp://127.0.0.1/x", 0, 0), 0);  // no RTMP class
  miravant_player_disconnect(id);
  m.SetPlayerClass(PLAYER_TYPE_RTSP, nullptr);
  EXPECT_EQ(miravant_player_connect("rtsp://127.0.0.1/x", 0, 0), 0);
  m.SetPlayerFactory(&MakeFake);
}

}  // namespace
