// The RTSP player over a scripted stand-in of the RTSP client library,
// through the flat face: the event map into callback codes, silent starts,
// one connection per player, and the frame conversion.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "facade_log.h"
#include "fakes.h"
#include "scripted_lib_support.h"
#include "miravant_player_sdk/miravant_player_sdk.h"
#include "player_manager.h"
#include "rtsp_player.h"
#include "stream_header.h"

using namespace mvp;
using namespace mvp_test;

namespace {

// The scripted library: "null" in an address makes the connect fail,
// "refuse" the registration.
struct FakeLib {
  // Held by each fake function and by the tests that read the counters; Fire holds it only for its
  // lookup.
  std::mutex m;
  // Starts at 1, so that no accepted connection gets a null handle.
  uintptr_t next = 1;
  // Filled in two steps: FakeConnect stores the address, and FakeRegister adds the procedures and
  // the user pointer. Between the two, and after a refusal, the procedures are null.
  struct Conn {
    std::string address;
    RtspEventProc ev = nullptr;
    RtspFrameProc fr = nullptr;
    void* user = nullptr;
  };
  std::map<uintptr_t, Conn> conns;
  int connects = 0, closes = 0, inits = 0, uninits = 0;
  std::string initFolder, initFile;
};
FakeLib g_lib;

int FakeInit(int, const char* folder, const char* file) {
  std::lock_guard<std::mutex> g(g_lib.m);
  ++g_lib.inits;
  g_lib.initFolder = folder;
  g_lib.initFile = file;
  return 0;
}
int FakeUninit() {
  std::lock_guard<std::mutex> g(g_lib.m);
  ++g_lib.uninits;
  return 0;
}
RTSP_HANDLE FakeConnect(const char* a, const char*, const char*, const char* transport) {
  std::lock_guard<std::mutex> g(g_lib.m);
  ++g_lib.connects;
  EXPECT_STREQ(transport, "tcp");
  if (strstr(a, "null")) return nullptr;
  uintptr_t h = g_lib.next++;
  // The entry is made even for a "refuse" address, because that failure is meant to come at
  // registration, when a handle already exists and has to be closed.
  g_lib.conns[h].address = a;
  return reinterpret_cast<RTSP_HANDLE>(h);
}
int FakeRegister(RTSP_HANDLE h, RtspEventProc ev, RtspFrameProc fr, void* user) {
  std::lock_guard<std::mutex> g(g_lib.m);
  auto& c = g_lib.conns[reinterpret_cast<uintptr_t>(h)];
  // Returns before storing anything, so Fire on a refused address stops at its assertion.
  if (c.address.find("refuse") != std::string::npos) return -1;
  c.ev = ev;
  c.fr = fr;
  c.user = user;
  return 0;
}
int FakeClose(RTSP_HANDLE h) {
  std::lock_guard<std::mutex> g(g_lib.m);
  ++g_lib.closes;
  // Erasing yields the number of entries removed, so an unknown or already closed handle gives -1.
  // The close is counted in either case.
  return g_lib.conns.erase(reinterpret_cast<uintptr_t>(h)) ? 0 : -1;
}

// Fires a library event at the connection made for `address`.
void Fire(const std::string& address, int event) {
  // A copy taken under the lock and used after it is released, so the event procedure may call
  // back into the fakes without a deadlock.
  FakeLib::Conn c;
  {
    std::lock_guard<std::mutex> g(g_lib.m);
    for (auto& kv : g_lib.conns)
      if (kv.second.address == address) c = kv.second;
  }
  ASSERT_TRUE(c.ev);
  c.ev(nullptr, event, c.user);
}


class FacadeEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    // The fakes are installed before the facade starts, which is how the single FakeInit call
    // checked by RtspInit gets recorded.
    RtspApi api;
    api.init = &FakeInit;
    api.uninit = &FakeUninit;
    api.connect = &FakeConnect;
    api.registe = &FakeRegister;
    api.close = &FakeClose;
    CRtspPlayer::SetApi(api);
    InitFacadeForScriptedLib();
  }
  // The facade is released first, so the engine is not taken away while players may still use it.
  void TearDown() override {
    miravant_player_release();
    SetPlaybackEngine(nullptr);
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FacadeEnv());


class RtspEvents : public ::testing::TestWithParam<EventCase> {};

}  // namespace

// The count of 1 also shows that one initialisation serves the whole run, whatever the number of
// players.
TEST(RtspInit, LogFolderBesideTheLibraryComposedWithSlashes) {
  std::lock_guard<std::mutex> g(g_lib.m);
  EXPECT_EQ(g_lib.inits, 1);
  EXPECT_EQ(g_lib.initFolder, ModuleFolder() + "/rtsp_logs/");
  EXPECT_EQ(g_lib.initFile, "rtsp_client.log");
}

TEST_P(RtspEvents, MapToCallbackCodes) {
  // A new number for each row keeps Fire from matching a connection of an earlier row.
  static int n = 0;
  PlayEventCase("rtsp://127.0.0.1/events" + std::to_string(++n), GetParam(), Fire);
}

// Event numbers and callback codes are separate scales: event 3 gives code 2, while event 15 gives
// code 3. Events 2, 4 and 20 all end as code 4. Types 21 and 0 repeat the last state, whatever it
// was: after {3, 0} the caller has code 2 twice.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspEvents,
    ::testing::Values(EventCase{"Connected", {1}, {1}},
                      EventCase{"PeerEnded", {1, 2}, {1, 4}},
                      EventCase{"ConnectFailed", {3}, {2}},
                      EventCase{"OverDeviceLimit", {1, 15}, {1, 3}},
                      EventCase{"ReadError4", {1, 4}, {1, 4}},
                      EventCase{"ReadError20", {1, 20}, {1, 4}},
                      EventCase{"Type21RepeatsTheState", {1, 21}, {1, 1}},
                      EventCase{"Type0RepeatsTheState", {3, 0}, {2, 2}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RtspSilentStart, NullConnectGivesAnIdThenCode2) {
  ExpectSilentStartFails("rtsp://127.0.0.1/null");
}

TEST(RtspSilentStart, RefusedRegistrationClosesTheHandleAndGivesCode2) {
  int closes = 0;
  {
    std::lock_guard<std::mutex> g(g_lib.m);
    // Taken beforehand because the counter runs across all tests; only the difference counts.
    closes = g_lib.closes;
  }
  const int id = miravant_player_connect("rtsp://127.0.0.1/refuse", 0, 0);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitFor([&] { return !CodesOf(id).empty(); }, 5000));
  EXPECT_EQ(CodesOf(id), std::vector<int>{2});
  std::lock_guard<std::mutex> g(g_lib.m);
  // By the time code 2 is seen the handle must already have been given back, exactly once.
  EXPECT_EQ(g_lib.closes, closes + 1);
}

TEST(RtspPlayer, SecondOpenKeepsTheFirstConnection) {
  CRtspPlayer p;
  int before = 0;
  {
    std::lock_guard<std::mutex> g(g_lib.m);
    before = g_lib.connects;
  }
  ASSERT_EQ(p.Open("rtsp://127.0.0.1/first"), 0);
  // The second open must be turned down before it reaches the library, which the connect counter
  // below confirms.
  EXPECT_EQ(p.Open("rtsp://127.0.0.1/second"), -1);
  {
    std::lock_guard<std::mutex> g(g_lib.m);
    EXPECT_EQ(g_lib.connects, before + 1);
  }
  EXPECT_TRUE(p.IsRunning());
  EXPECT_EQ(p.Close(), 0);
  // Close only starts the end of the connection; this waits for it to finish before the player
  // goes out of scope.
  EXPECT_TRUE(p.WaitStopped(5000));
  EXPECT_EQ(p.Close(), -1);  // nothing left to close
}

// Feeds the frame procedure directly, with the player as its last argument. Three calls give four
// frames, because the key frame is preceded by a header built from its metadata.
TEST(RtspPlayer, FramesBecomeHeaderAndListenerTypes) {
  CRtspPlayer p;
  FrameListener rec;
  p.AddListener(&rec, &FrameListener::Proc);
  QbmpStreamMeta meta{};
  meta.video_codec = 2;
  meta.audio_codec = 1;
  meta.width = 640;
  meta.height = 360;
  meta.channels = 1;
  meta.sample_rate = 8000;
  meta.bits = 16;
  meta.fps = 25.0;
  // In H.265 the unit type is the first byte shifted right by one: 0x40 gives 32, a video
  // parameter set, and 0x26 gives 19, an IDR slice. The 0x02 of the next array gives 1, an
  // ordinary picture.
  const uint8_t key[] = {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x26, 1};
  const uint8_t other[] = {0, 0, 0, 1, 0x02, 1};
  std::vector<uint8_t> audio(320, 0xd5);
  CRtspPlayer::s_rtsp_frame_proc(nullptr, QBMP_DATA_VIDEO_KEY, key, sizeof key, 0, 0, &meta, &p);
  // Metadata may be null on frames other than key frames.
  CRtspPlayer::s_rtsp_frame_proc(nullptr, QBMP_DATA_VIDEO_P, other, sizeof other, 0, 0, nullptr, &p);
  CRtspPlayer::s_rtsp_frame_proc(nullptr, QBMP_DATA_AUDIO, audio.data(), 320, 0, 0, nullptr, &p);
  // A null user does nothing.
  CRtspPlayer::s_rtsp_frame_proc(nullptr, QBMP_DATA_AUDIO, audio.data(), 320, 0, 0, nullptr, nullptr);
  auto f = rec.All();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].type, FRAME_HEADER);
  StreamHeaderFields h;
  ReadStreamHeader(f[0].bytes.data(), &h);
  EXPECT_EQ(h.video_codec, 2);
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 360);
  EXPECT_EQ(h.has_audio, 1);
  // The library's audio codec 1 becomes 2 in the header, so the two numberings must not be mixed.
  EXPECT_EQ(h.audio_codec, 2);  // G.711 A-law
  EXPECT_EQ(f[1].type, FRAME_KEY);
  EXPECT_EQ(f[1].bytes, std::vector<uint8_t>(key, key + sizeof key));
  EXPECT_EQ(f[2].type, FRAME_OTHER);
  EXPECT_EQ(f[3].type, FRAME_AUDIO);
  EXPECT_EQ(f[3].bytes.size(), 320u);

  // Audio the layer left out: the header says so.
  meta.audio_codec = 0;
  // A new width shows that the second header comes from the changed metadata and not from a stored
  // copy of the first.
  meta.width = 320;
  CRtspPlayer::s_rtsp_frame_proc(nullptr, QBMP_DATA_VIDEO_KEY, key, sizeof key, 0, 0, &meta, &p);
  f = rec.All();
  // The second key frame adds a header and itself, so the new header is at index 4.
  ASSERT_EQ(f.size(), 6u);
  ReadStreamHeader(f[4].bytes.data(), &h);
  EXPECT_EQ(h.has_audio, 0);
  EXPECT_EQ(h.width, 320);
}
