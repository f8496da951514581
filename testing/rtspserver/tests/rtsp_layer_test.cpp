// The RTSP client layer against the gst-rtsp-server script: frames in the
// QBMP data-callback form, events of a connection's life, prompt close, and
// a log without credentials.
#include <gtest/gtest.h>
#include <rtspclient/rtspclient.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "rtsp_start.h"
#include "rtspserver/rtsp_script.h"

using namespace rtsptest;

namespace {

constexpr int kWaitMs = 30000;

struct Got {
  int kind;
  std::vector<uint8_t> data;
  uint64_t ms;
  bool meta;
  QbmpStreamMeta m;
};

struct Sink {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<int> events;
  std::vector<Got> frames;
  std::atomic<int> afterClose{0};
  std::atomic<bool> closed{false};

  static void Event(RTSP_HANDLE, int e, void* u) {
    Sink* s = static_cast<Sink*>(u);
    if (s->closed) ++s->afterClose;
    std::lock_guard<std::mutex> g(s->lock);
    s->events.push_back(e);
    s->cv.notify_all();
  }
  static void Frame(RTSP_HANDLE, int kind, const void* d, int n, uint32_t lo, uint32_t hi,
                    const QbmpStreamMeta* meta, void* u) {
    Sink* s = static_cast<Sink*>(u);
    if (s->closed) ++s->afterClose;
    std::lock_guard<std::mutex> g(s->lock);
    Got f{kind, std::vector<uint8_t>(static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n),
          (uint64_t(hi) << 32) | lo, meta != nullptr, {}};
    if (meta) f.m = *meta;
    s->frames.push_back(std::move(f));
    s->cv.notify_all();
  }
  template <typename F>
  bool Wait(F f, int ms = kWaitMs) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return f(); });
  }
  bool HasEvent(int e) {
    for (int x : events)
      if (x == e) return true;
    return false;
  }
};

std::string LogDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/rtsplayer-log-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

class Layer : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RTSP_Init(1, LogDir().c_str(), "rtsp_client.log"), 0); }
  static void TearDownTestSuite() { RTSP_UnInit(); }
};

bool IsAnnexB4(const std::vector<uint8_t>& d) {
  return d.size() > 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1;
}

}  // namespace

TEST_P(Layer, FramesComeInTheQbmpForm) {
  RtspScript script;
  ASSERT_TRUE(script.start());
  const std::string name = GetParam();
  const int codec = name == "h265" ? 2 : 1;
  Sink sink;
  // Credentials in the address must never reach the log.
  std::string url = script.url(name);
  url.insert(7, "viewer:pa55word@");
  RTSP_HANDLE h = RTSP_Connect(url.c_str(), "", "", "tcp");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), 0);
  EXPECT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), -1);
  ASSERT_TRUE(sink.Wait([&] { return sink.HasEvent(RTSP_EVENT_CONNECTED); }));
  int audio = 0;
  ASSERT_TRUE(sink.Wait([&] {
    audio = 0;
    for (auto& f : sink.frames) audio += f.kind == QBMP_DATA_AUDIO;
    return sink.frames.size() >= 60 && audio >= 10;
  }));
  std::vector<Got> frames;
  {
    std::lock_guard<std::mutex> g(sink.lock);
    frames = sink.frames;
  }
  ASSERT_EQ(frames[0].kind, QBMP_DATA_VIDEO_KEY);
  ASSERT_TRUE(frames[0].meta);
  const QbmpStreamMeta& m = frames[0].m;
  EXPECT_EQ(m.video_codec, codec);
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 240);
  EXPECT_DOUBLE_EQ(m.fps, 25.0);
  EXPECT_EQ(m.audio_codec, 1);
  EXPECT_EQ(m.sample_rate, 8000);
  EXPECT_EQ(m.channels, 1);
  int64_t lastAudio = -1;
  int keys = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Got& f = frames[i];
    if (i > 0) EXPECT_FALSE(f.meta) << "frame " << i << ": the stream information did not change";
    if (f.kind == QBMP_DATA_AUDIO) {
      EXPECT_EQ(f.data.size(), 320u);
      EXPECT_GT(int64_t(f.ms), lastAudio);
      lastAudio = int64_t(f.ms);
      continue;
    }
    ASSERT_TRUE(IsAnnexB4(f.data)) << "frame " << i;
    // No three-byte start code anywhere.
    for (size_t p = 1; p + 3 <= f.data.size(); ++p)
      if (f.data[p] == 0 && f.data[p + 1] == 0 && f.data[p + 2] == 1) {
        EXPECT_EQ(f.data[p - 1], 0) << "three-byte start code in frame " << i;
        break;
      }
    if (f.kind == QBMP_DATA_VIDEO_KEY) {
      ++keys;
      // The parameter sets lead every key frame (the server sends them only
      // in the session description).
      const int first = codec == 2 ? (f.data[4] >> 1) & 0x3F : f.data[4] & 0x1F;
      EXPECT_EQ(first, codec == 2 ? 32 : 7) << "frame " << i;
    } else {
      EXPECT_EQ(f.kind, QBMP_DATA_VIDEO_P);
    }
  }
  EXPECT_GE(keys, 1);

  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RTSP_Close(h), 0);
  sink.closed = true;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 300);
  EXPECT_EQ(RTSP_Close(h), -1);
  // A second connection's frames show time has passed; none reached the
  // closed one.
  Sink later;
  RTSP_HANDLE h2 = RTSP_Connect(script.url(name).c_str(), "", "", "tcp");
  ASSERT_EQ(RTSP_RegisteCallback(h2, &Sink::Event, &Sink::Frame, &later), 0);
  ASSERT_TRUE(later.Wait([&] { return later.frames.size() >= 5; }));
  EXPECT_EQ(sink.afterClose.load(), 0);
  RTSP_Close(h2);

  std::ifstream in(LogDir() + "/rtsp_client.log");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(ss.str().find("pa55word"), std::string::npos);
  EXPECT_EQ(ss.str().find("viewer"), std::string::npos);
}

// The server's session description carries the parameter sets and the audio's
// rtpmap: the stream starts without analysing packets, and its first key frame
// still tells codec, size, rate and audio.
TEST_P(Layer, SessionDescriptionAloneStartsTheStream) {
  RtspScript script;
  ASSERT_TRUE(script.start());
  const std::string name = GetParam();
  struct Seen {
    std::mutex lock;
    std::vector<std::pair<RTSP_HANDLE, rtspc::StartReport>> reports;
  } seen;
  rtspc::SetStartObserver(
      [](RTSP_HANDLE h, const rtspc::StartReport& r, void* u) {
        Seen* s = static_cast<Seen*>(u);
        std::lock_guard<std::mutex> g(s->lock);
        s->reports.push_back({h, r});
      },
      &seen);
  Sink sink;
  RTSP_HANDLE h = RTSP_Connect(script.url(name).c_str(), "", "", "tcp");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), 0);
  ASSERT_TRUE(sink.Wait([&] { return !sink.frames.empty(); }));
  RTSP_Close(h);
  rtspc::SetStartObserver(nullptr, nullptr);
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(seen.reports[0].first, h);
  const rtspc::StartReport& r = seen.reports[0].second;
  EXPECT_FALSE(r.analysed) << "packets were analysed although the session description said enough";
  EXPECT_EQ(r.video_codec, name == "h265" ? 2 : 1);
  EXPECT_EQ(r.audio_codec, 1);
  std::lock_guard<std::mutex> g(sink.lock);
  const Got& f = sink.frames[0];
  ASSERT_EQ(f.kind, QBMP_DATA_VIDEO_KEY);
  ASSERT_TRUE(f.meta);
  EXPECT_EQ(f.m.width, 320);
  EXPECT_EQ(f.m.height, 240);
  EXPECT_DOUBLE_EQ(f.m.fps, 25.0);
  EXPECT_EQ(f.m.audio_codec, 1);
  EXPECT_EQ(f.m.sample_rate, 8000);
  EXPECT_EQ(f.m.channels, 1);
}

// A camera is joined wherever its stream is. On the live server a second
// viewer starts at the shared stream's next key frame, one the first viewer
// got after its own first, with the stream information from the session
// description alone, audio included.
TEST_P(Layer, JoinsALiveStreamAtItsNextKeyFrame) {
  RtspScript script;
  ASSERT_TRUE(script.start({}, kWaitMs, true));
  const std::string name = GetParam();
  Sink first;
  RTSP_HANDLE h1 = RTSP_Connect(script.url(name).c_str(), "", "", "tcp");
  ASSERT_EQ(RTSP_RegisteCallback(h1, &Sink::Event, &Sink::Frame, &first), 0);
  // Past the first viewer's own key frame, into the stream's next interval.
  ASSERT_TRUE(first.Wait([&] {
    int video = 0;
    for (auto& f : first.frames) video += f.kind != QBMP_DATA_AUDIO;
    return video >= 30;
  }));
  struct Seen {
    std::mutex lock;
    std::vector<rtspc::StartReport> reports;
  } seen;
  rtspc::SetStartObserver(
      [](RTSP_HANDLE, const rtspc::StartReport& r, void* u) {
        Seen* s = static_cast<Seen*>(u);
        std::lock_guard<std::mutex> g(s->lock);
        s->reports.push_back(r);
      },
      &seen);
  Sink second;
  RTSP_HANDLE h2 = RTSP_Connect(script.url(name).c_str(), "", "", "tcp");
  ASSERT_EQ(RTSP_RegisteCallback(h2, &Sink::Event, &Sink::Frame, &second), 0);
  ASSERT_TRUE(second.Wait([&] { return !second.frames.empty(); }));
  rtspc::SetStartObserver(nullptr, nullptr);
  Got start;
  {
    std::lock_guard<std::mutex> g(second.lock);
    start = second.frames[0];
  }
  ASSERT_EQ(start.kind, QBMP_DATA_VIDEO_KEY);
  // The same key frame reaches the first viewer too: find which of its key
  // frames it is.
  int keyIndex = -1;
  ASSERT_TRUE(first.Wait([&] {
    int k = 0;
    for (auto& f : first.frames) {
      if (f.kind != QBMP_DATA_VIDEO_KEY) continue;
      if (f.data == start.data) {
        keyIndex = k;
        return true;
      }
      ++k;
    }
    return false;
  })) << "the second viewer's first key frame is not in the shared stream";
  EXPECT_GE(keyIndex, 1) << "the second viewer started where the first did, not where the stream was";
  ASSERT_TRUE(start.meta);
  EXPECT_EQ(start.m.video_codec, name == "h265" ? 2 : 1);
  EXPECT_EQ(start.m.width, 320);
  EXPECT_EQ(start.m.height, 240);
  EXPECT_DOUBLE_EQ(start.m.fps, 25.0);
  EXPECT_EQ(start.m.audio_codec, 1);
  EXPECT_EQ(start.m.sample_rate, 8000);
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_FALSE(seen.reports[0].analysed);
  EXPECT_EQ(seen.reports[0].audio_codec, 1);
  // Sound follows the first key frame.
  ASSERT_TRUE(second.Wait([&] {
    for (auto& f : second.frames)
      if (f.kind == QBMP_DATA_AUDIO) return true;
    return false;
  }));
  RTSP_Close(h2);
  RTSP_Close(h1);
}

INSTANTIATE_TEST_SUITE_P(Clips, Layer, ::testing::Values("h264", "h265"));

struct RateClip {
  const char* name;
  bool bframes;  // pictures come in decode order, not in presentation order
};
class LayerRate : public ::testing::TestWithParam<RateClip> {};

// A camera whose parameter sets carry no timing, at 15 frames a second: the
// session description still suffices to start, and the rate the first key
// frame announces is the one its pictures' timestamps show, not a default,
// also when B-frames make them come out of presentation order.
TEST_P(LayerRate, ParameterSetsWithoutTimingGiveTheMeasuredRate) {
  const RateClip& c = GetParam();
  ASSERT_EQ(RTSP_Init(1, LogDir().c_str(), "rtsp_client.log"), 0);
  RtspScript script;
  ASSERT_TRUE(script.start({std::string("untimed=") + ClipDir() + "/" + c.name + ".mov"}));
  Sink sink;
  RTSP_HANDLE h = RTSP_Connect(script.url("untimed").c_str(), "", "", "tcp");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), 0);
  ASSERT_TRUE(sink.Wait([&] { return sink.frames.size() >= 20; }));
  RTSP_Close(h);
  RTSP_UnInit();
  std::lock_guard<std::mutex> g(sink.lock);
  const Got& f = sink.frames[0];
  ASSERT_EQ(f.kind, QBMP_DATA_VIDEO_KEY);
  ASSERT_TRUE(f.meta);
  EXPECT_EQ(f.m.video_codec, 2);
  EXPECT_EQ(f.m.width, 320);
  EXPECT_EQ(f.m.height, 240);
  EXPECT_DOUBLE_EQ(f.m.fps, 15.0);
  // Every picture came once, the first key frame too.
  std::vector<uint64_t> shown;
  bool reordered = false;
  for (size_t i = 1; i < sink.frames.size(); ++i) {
    EXPECT_FALSE(sink.frames[i].meta) << "frame " << i << ": the stream information did not change";
    if (sink.frames[i].ms <= sink.frames[i - 1].ms) reordered = true;
  }
  for (const Got& x : sink.frames) shown.push_back(x.ms);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "a picture came twice";
  // In the order sent: presentation order unless B-frames reorder them.
  EXPECT_EQ(reordered, c.bframes);
}

INSTANTIATE_TEST_SUITE_P(Clips, LayerRate,
                         ::testing::Values(RateClip{"h265_15fps_untimed", false},
                                           RateClip{"h265_15fps_untimed_bframes", true}),
                         [](const ::testing::TestParamInfo<RateClip>& i) {
                           return i.param.bframes ? std::string("with_b_frames") : std::string("without_b_frames");
                         });

TEST(LayerLife, StoppedServerEndsTheConnection) {
  ASSERT_EQ(RTSP_Init(0, LogDir().c_str(), "rtsp_client.log"), 0);
  RtspScript script;
  ASSERT_TRUE(script.start());
  Sink sink;
  RTSP_HANDLE h = RTSP_Connect(script.url("h264").c_str(), nullptr, nullptr, "tcp");
  ASSERT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), 0);
  ASSERT_TRUE(sink.Wait([&] { return sink.frames.size() >= 5; }));
  script.stop();
  ASSERT_TRUE(sink.Wait([&] { return sink.events.size() >= 2; }));
  EXPECT_TRUE(sink.events[1] == RTSP_EVENT_PEER_ENDED || (sink.events[1] >= 4 && sink.events[1] != 15))
      << sink.events[1];
  RTSP_Close(h);
}

TEST(LayerLife, CloseWhileConnectingIsPromptAndSilent) {
  ASSERT_EQ(RTSP_Init(0, LogDir().c_str(), "rtsp_client.log"), 0);
  // A listener that never answers: the connection hangs in its first request.
  std::string url;
  const int fd = rtsptest::LoopbackSocket(true, &url);
  ASSERT_GE(fd, 0);
  Sink sink;
  RTSP_HANDLE h = RTSP_Connect(url.c_str(), "", "", "tcp");
  ASSERT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), 0);
  // Accepted by the kernel: the layer is now waiting for an answer.
  int peer = accept(fd, nullptr, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RTSP_Close(h), 0);
  sink.closed = true;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 300);
  // The layer drops its side once interrupted; nothing is reported.
  char b[256];
  while (read(peer, b, sizeof b) > 0) {
  }
  EXPECT_EQ(sink.afterClose.load(), 0);
  EXPECT_TRUE(sink.events.empty());
  close(peer);
  close(fd);
}

TEST(LayerLife, RefusedPortFailsTheConnect) {
  ASSERT_EQ(RTSP_Init(0, LogDir().c_str(), "rtsp_client.log"), 0);
  // Bound but not listening: connections are refused.
  std::string url;
  const int fd = rtsptest::LoopbackSocket(false, &url);
  ASSERT_GE(fd, 0);
  Sink sink;
  RTSP_HANDLE h = RTSP_Connect(url.c_str(), "", "", "tcp");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(RTSP_RegisteCallback(h, &Sink::Event, &Sink::Frame, &sink), 0);
  ASSERT_TRUE(sink.Wait([&] { return !sink.events.empty(); }));
  EXPECT_EQ(sink.events[0], RTSP_EVENT_CONNECT_FAILED);
  RTSP_Close(h);
  close(fd);
  EXPECT_EQ(RTSP_Connect("http://127.0.0.1/x", "", "", "tcp"), nullptr);
}
