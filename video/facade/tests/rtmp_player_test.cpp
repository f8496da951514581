// The RTMP player over a scripted stand-in of qmc, through the flat face:
// the event map into callback codes, the silent start, metadata into the
// stream header, audio pieces and their time stamps, and what is left out.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "facade_log.h"
#include "fakes.h"
#include "scripted_lib_support.h"
#include "miravant_player_sdk/miravant_player_sdk.h"
#include "player_manager.h"
#include "rtmp_player.h"
#include "stream_header.h"

using namespace mvp;
using namespace mvp_test;

namespace {

// The scripted qmc: "null" in an address makes the connect fail.
struct FakeQmc {
  // The fake functions, Fire and the RtmpInit test all take this lock before they touch the fields
  // below.
  std::mutex m;
  // Handles count up from 1, because 0 would turn into a null handle, which is how FakeConnect
  // reports a failure.
  uintptr_t next = 1;
  std::map<uintptr_t, std::pair<std::string, void*>> conns;  // address, user
  QmcEventCallback ev = nullptr;
  QmcDataCallback data = nullptr;
  std::string logFolder;
  int logLimit = 0, closes = 0;
};
FakeQmc g_qmc;

// The folder is copied into a std::string, so the check in RtmpInit does not depend on how long
// the caller keeps its buffer.
void FakeEnableLog(int, const char* dir, int limit) {
  std::lock_guard<std::mutex> g(g_qmc.m);
  g_qmc.logFolder = dir;
  g_qmc.logLimit = limit;
}
void FakeRegister(QmcEventCallback ev, QmcDataCallback data) {
  std::lock_guard<std::mutex> g(g_qmc.m);
  g_qmc.ev = ev;
  g_qmc.data = data;
}
// Stands in for the library's connect. A refused address is not stored, so Fire cannot find it
// later. An accepted one is kept with its user pointer, which Fire hands back to the event
// procedure. The player only watches, so publish must be 0.
QMC_HANDLE FakeConnect(const char* url, int publish, int, void* user) {
  std::lock_guard<std::mutex> g(g_qmc.m);
  EXPECT_EQ(publish, 0);
  if (strstr(url, "null")) return nullptr;
  uintptr_t h = g_qmc.next++;
  g_qmc.conns[h] = {url, user};
  return reinterpret_cast<QMC_HANDLE>(h);
}
void FakeClose(QMC_HANDLE h) {
  std::lock_guard<std::mutex> g(g_qmc.m);
  ++g_qmc.closes;
  g_qmc.conns.erase(reinterpret_cast<uintptr_t>(h));
}

// Sends a library event to the connection opened for this address. If several live connections
// share the address, the one with the highest handle wins, since the map is walked in rising order
// and each match overwrites the last.
void Fire(const std::string& address, int event) {
  void* user = nullptr;
  QmcEventCallback ev = nullptr;
  {
    // The lock covers only the lookup. The callback runs after it is released, because a callback
    // that came back into FakeClose or FakeConnect would otherwise lock the same non-recursive
    // mutex twice.
    std::lock_guard<std::mutex> g(g_qmc.m);
    for (auto& kv : g_qmc.conns)
      if (kv.second.first == address) user = kv.second.second;
    ev = g_qmc.ev;
  }
  // A failed assertion here leaves Fire only; the calling test goes on.
  ASSERT_TRUE(user && ev);
  // The handle passed is null, so the player has to be found through the user pointer alone.
  ev(nullptr, user, event, "");
}


std::string g_logs;

class FacadeEnv : public ::testing::Environment {
 public:
  // The fakes must be in place before the facade is initialised, because the log folder and the
  // two procedures that RtmpInit checks are recorded while that runs.
  void SetUp() override {
    QmcApi api;
    api.enable_log = &FakeEnableLog;
    api.register_callback = &FakeRegister;
    api.connect = &FakeConnect;
    api.close = &FakeClose;
    CRtmpPlayer::SetApi(api);
    g_logs = InitFacadeForScriptedLib();
  }
  void TearDown() override { miravant_player_release(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FacadeEnv());

// Records frames with their time stamps.
struct Recorder {
  struct F {
    int type;
    std::vector<uint8_t> bytes;
    uint64_t ts;
  };
  std::vector<F> frames;
  // Matches the listener signature, with the Recorder itself as the user pointer. The bytes are
  // copied, so frames stay readable after the callback returns. Of the two trailing 64-bit numbers
  // only the last is kept as the stamp.
  static void Proc(void* u, CPlayer*, int type, const uint8_t* d, int n, uint64_t, uint64_t ts) {
    static_cast<Recorder*>(u)->frames.push_back({type, std::vector<uint8_t>(d, d + n), ts});
  }
};

// The base record for the metadata tests: 640x360 at 30/1 with A-law sound. Want() holds the
// header expected from it, so a change here needs the same change there.
QMC_Metadata_t Meta() {
  QMC_Metadata_t m;
  // Zeroes the whole record, so fields not set below have a known value.
  memset(&m, 0, sizeof m);
  m.nVideoWidth = 640;
  m.nVideoHeight = 360;
  m.nVideoFrameRateNum = 30;
  m.nVideoFrameRateDen = 1;
  m.nVideoCodecId = 1;
  m.nAudioDataType = QMC_DATATYPE_G711A;
  m.nAudioSampleRate = 8000;
  m.nAudioSampleBits = 16;
  m.nAudioChannels = 1;
  return m;
}

// Two H.264 units behind four-byte start codes. The low five bits of 0x67 give type 7, a sequence
// parameter set, and those of 0x65 give type 5, an IDR slice.
const uint8_t kKey[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65, 0x88};

class RtmpEvents : public ::testing::TestWithParam<EventCase> {};

}  // namespace

// Makes no call of its own: it reads what the fakes recorded during FacadeEnv::SetUp, which runs
// before the first test.
TEST(RtmpInit, LogsIntoTheConfiguredFolderAndRegistersTheProcedures) {
  std::lock_guard<std::mutex> g(g_qmc.m);
  // g_logs has no slash at its end, so the one expected here is added on the way to the library.
  EXPECT_EQ(g_qmc.logFolder, g_logs + "/");
  EXPECT_EQ(g_qmc.logLimit, 0x100000);
  EXPECT_EQ(g_qmc.ev, &CRtmpPlayer::s_rtmp_event_proc);
  EXPECT_EQ(g_qmc.data, &CRtmpPlayer::s_rtmp_data_proc);
}

TEST_P(RtmpEvents, MapToCallbackCodes) {
  // Each row gets its own address, so Fire cannot reach a connection left over from an earlier
  // row.
  static int n = 0;
  PlayEventCase("rtmp://127.0.0.1/live/e" + std::to_string(++n), GetParam(), Fire);
}

// Each row lists the events fired and then the codes expected, one code per event, because
// PlayEventCase waits for a new code after each. In ClosedByUs, event 1 gives code 1 and event 3
// gives code 4, the same code that event 4 gives. Event 17 changes nothing, so code 1 arrives
// again.
INSTANTIATE_TEST_SUITE_P(
    Table, RtmpEvents,
    ::testing::Values(EventCase{"Connected", {1}, {1}}, EventCase{"ConnectFailed", {2}, {2}},
                      EventCase{"ClosedByUs", {1, 3}, {1, 4}},
                      EventCase{"EndedOtherwise", {1, 4}, {1, 4}},
                      EventCase{"OtherTypeRepeatsTheState", {1, 17}, {1, 1}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RtmpSilentStart, NullConnectGivesAnIdThenCode2) {
  ExpectSilentStartFails("rtmp://127.0.0.1/live/null");
}

struct AudioCase {
  const char* name;
  int length;
  std::vector<int> pieces;
  std::vector<uint64_t> stamps;
};
class RtmpAudio : public ::testing::TestWithParam<AudioCase> {};

// Calls the data procedure directly with the player as user pointer, so no connection is needed.
TEST_P(RtmpAudio, PiecesOf320WithTheirOwnTimeStamps) {
  CRtmpPlayer p;
  Recorder rec;
  p.AddListener(&rec, &Recorder::Proc);
  std::vector<uint8_t> audio(GetParam().length);
  // The values wrap at 256, and as 7 is odd they repeat only after 256 bytes. Pieces that were
  // swapped or shifted would therefore show up when the joined bytes are compared.
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i * 7);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_G711A, audio.data(), GetParam().length, 1000, 1000);
  std::vector<int> sizes;
  std::vector<uint64_t> stamps;
  std::vector<uint8_t> joined;
  for (auto& f : rec.frames) {
    EXPECT_EQ(f.type, FRAME_AUDIO);
    sizes.push_back(int(f.bytes.size()));
    stamps.push_back(f.ts);
    joined.insert(joined.end(), f.bytes.begin(), f.bytes.end());
  }
  EXPECT_EQ(sizes, GetParam().pieces);
  EXPECT_EQ(stamps, GetParam().stamps);
  EXPECT_EQ(joined, audio);  // no sound dropped
}

// A-law at 8000 samples a second takes one byte per sample, so 320 bytes last 40 ms and each piece
// is stamped 40 later than the one before. 700 bytes give 320 + 320 + 60 at 1000, 1040 and 1080.
// The exact multiples 640 and 320 must not leave an empty piece at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, RtmpAudio,
    ::testing::Values(AudioCase{"Bytes700", 700, {320, 320, 60}, {1000, 1040, 1080}},
                      AudioCase{"Bytes640", 640, {320, 320}, {1000, 1040}},
                      AudioCase{"Bytes320", 320, {320}, {1000}},
                      AudioCase{"Bytes200", 200, {200}, {1000}}),
    [](const auto& i) { return std::string(i.param.name); });

struct MetaCase {
  const char* name;
  // Edits a fresh copy of Meta() for the row; a plain function pointer is enough because the
  // lambdas capture nothing.
  void (*change)(QMC_Metadata_t*);
  StreamHeaderFields want;
};
class RtmpMetadata : public ::testing::TestWithParam<MetaCase> {};

// Builds the header expected from an unchanged Meta(), then lets f alter the fields in which the
// row differs.
StreamHeaderFields Want(void (*f)(StreamHeaderFields*)) {
  StreamHeaderFields h;
  h.width = 640;
  h.height = 360;
  h.fps_num = 30;
  h.fps_den = 1;
  h.video_codec = 1;
  h.has_audio = 1;
  h.audio_codec = 2;
  h.sample_rate = 8000;
  h.bits = 16;
  h.channels = 1;
  f(&h);
  return h;
}

// Compares field by field. The bits value that Want() sets is not among the fields checked.
TEST_P(RtmpMetadata, BecomesTheStreamHeader) {
  QMC_Metadata_t m = Meta();
  GetParam().change(&m);
  StreamHeaderFields got;
  HeaderFromQmcMetadata(1, m, &got);
  const StreamHeaderFields& w = GetParam().want;
  EXPECT_EQ(got.width, w.width);
  EXPECT_EQ(got.height, w.height);
  EXPECT_EQ(got.fps_num, w.fps_num);
  EXPECT_EQ(got.fps_den, w.fps_den);
  EXPECT_EQ(got.video_codec, w.video_codec);
  EXPECT_EQ(got.has_audio, w.has_audio);
  EXPECT_EQ(got.audio_codec, w.audio_codec);
  EXPECT_EQ(got.sample_rate, w.sample_rate);
  EXPECT_EQ(got.channels, w.channels);
}

// Rejected values fall back in pairs: a zero width also drops the height of 360 for 720, and a
// zero in either half of the rate gives 25/1. In the last row 300000/10000 is divided by 8 on both
// sides to 37500/1250, which is still 30 a second; cutting 300000 to 16 bits would have left
// 37856.
INSTANTIATE_TEST_SUITE_P(
    Table, RtmpMetadata,
    ::testing::Values(
        MetaCase{"G711A", [](QMC_Metadata_t*) {}, Want([](StreamHeaderFields*) {})},
        MetaCase{"G711U", [](QMC_Metadata_t* m) { m->nAudioDataType = 18; },
                 Want([](StreamHeaderFields* h) { h->audio_codec = 3; })},
        MetaCase{"AacHasNoAudio", [](QMC_Metadata_t* m) { m->nAudioDataType = 23; },
                 Want([](StreamHeaderFields* h) { h->audio_codec = 0; h->has_audio = 0; })},
        MetaCase{"NoAudio", [](QMC_Metadata_t* m) { m->nAudioDataType = 0; },
                 Want([](StreamHeaderFields* h) { h->audio_codec = 0; h->has_audio = 0; })},
        MetaCase{"WidthZeroKeepsDefaultSize", [](QMC_Metadata_t* m) { m->nVideoWidth = 0; },
                 Want([](StreamHeaderFields* h) { h->width = 1280; h->height = 720; })},
        MetaCase{"H265", [](QMC_Metadata_t* m) { m->nVideoCodecId = 2; },
                 Want([](StreamHeaderFields* h) { h->video_codec = 2; })},
        MetaCase{"UnknownVideoKeepsDefault", [](QMC_Metadata_t* m) { m->nVideoCodecId = 7; },
                 Want([](StreamHeaderFields* h) { h->video_codec = 1; })},
        MetaCase{"RateDenominatorZeroKeeps25", [](QMC_Metadata_t* m) { m->nVideoFrameRateDen = 0; },
                 Want([](StreamHeaderFields* h) { h->fps_num = 25; h->fps_den = 1; })},
        MetaCase{"RateNumeratorZeroKeeps25", [](QMC_Metadata_t* m) { m->nVideoFrameRateNum = 0; },
                 Want([](StreamHeaderFields* h) { h->fps_num = 25; h->fps_den = 1; })},
        MetaCase{"LargeRateReducedNotCut",
                 [](QMC_Metadata_t* m) { m->nVideoFrameRateNum = 300000; m->nVideoFrameRateDen = 10000; },
                 Want([](StreamHeaderFields* h) { h->fps_num = 37500; h->fps_den = 1250; })}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RtmpData, MetadataOfAnotherSizeIsIgnored) {
  CRtmpPlayer p;
  Recorder rec;
  p.AddListener(&rec, &Recorder::Proc);
  QMC_Metadata_t m = Meta();
  // The buffer is larger than the record, so a length taken from the call rather than from the
  // struct stays within it.
  std::vector<uint8_t> raw(sizeof m + 8);
  memcpy(raw.data(), &m, sizeof m);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_METADATA, raw.data(), 56, 0, 0);
  // A key frame brings out a stream header, which makes the metadata in force visible: width 1280
  // here, and 640 after the full-sized record below.
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H264_KEY, kKey, sizeof kKey, 0, 0);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_METADATA, raw.data(), int(sizeof m), 0, 0);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H264_KEY, kKey, sizeof kKey, 0, 0);
  std::vector<uint16_t> widths;
  for (auto& f : rec.frames) {
    // The recorder also holds the key frames themselves; only the headers carry a width.
    if (f.type != FRAME_HEADER) continue;
    StreamHeaderFields h;
    ReadStreamHeader(f.bytes.data(), &h);
    widths.push_back(h.width);
  }
  // The short record left the default; the whole one was taken.
  EXPECT_EQ(widths, (std::vector<uint16_t>{1280, 640}));
}

// The expected list follows the calls in order: the normal key frame, the two plain frames, the
// partition sent as a key frame but passed on as FRAME_OTHER, and the four-byte frame that keeps
// its key label.
TEST(RtmpData, FrameTypesAndWhatIsLeftOut) {
  CRtmpPlayer p;
  Recorder rec;
  p.AddListener(&rec, &Recorder::Proc);
  const uint8_t other[] = {0, 0, 0, 1, 0x41, 0x9a};
  const uint8_t partition[] = {0, 0, 0, 1, 0x02, 0x01};  // fifth byte 2: not a key frame
  const uint8_t shortKey[] = {0, 0, 0, 1};               // too short to read its fifth byte
  const uint8_t aac[] = {0x21, 0x10, 0x04};
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H264_KEY, kKey, sizeof kKey, -5, -5);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H264, other, sizeof other, 40, 40);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H265, other, sizeof other, 80, 80);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H265_KEY, partition, sizeof partition, 120, 120);
  CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, QMC_DATATYPE_H264_KEY, shortKey, sizeof shortKey, 160, 160);
  // None of these four types may reach the listener; a single one passed on would lengthen the
  // type list checked below.
  for (int t : {QMC_DATATYPE_AAC, QMC_DATATYPE_AAC_CONFIG, QMC_DATATYPE_AUDIO_9, QMC_DATATYPE_CUSTOM})
    CRtmpPlayer::s_rtmp_data_proc(nullptr, &p, t, aac, sizeof aac, 200, 200);
  // A null user pointer must be tolerated and must add no frame.
  CRtmpPlayer::s_rtmp_data_proc(nullptr, nullptr, QMC_DATATYPE_H264, other, sizeof other, 0, 0);
  std::vector<int> types;
  std::vector<uint64_t> stamps;
  for (auto& f : rec.frames)
    if (f.type != FRAME_HEADER) {
      types.push_back(f.type);
      stamps.push_back(f.ts);
    }
  EXPECT_EQ(types, (std::vector<int>{FRAME_KEY, FRAME_OTHER, FRAME_OTHER, FRAME_OTHER, FRAME_KEY}));
  // A negative 32-bit stamp is sign-extended.
  ASSERT_FALSE(stamps.empty());
  // As an unsigned 64-bit number -5 is 18446744073709551611; widening without the sign would give
  // 4294967291.
  EXPECT_EQ(stamps[0], static_cast<uint64_t>(int64_t(-5)));
}
