// Test doubles: a playback engine that records its calls and a player whose
// thread and results the test controls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "player.h"

namespace mvp_test {

using namespace mvp;

// Waits on a condition with a bound; never a fixed sleep.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct EngineCall {
  std::string op;
  int player = -1;
  int a = 0;
  int size = 0;
  uint64_t ts = 0;
};

class FakeEngine : public IPlaybackEngine {
 public:
  std::mutex m;
  std::vector<EngineCall> calls;
  bool acceptOpen = true;     // OpenStream result for codecs 1 and 2
  bool acceptWrite = true;
  bool refuseCreate = false;
  int nextPlayer = 0;
  int nextView = 0;
  bool havePicture = false;
  int picW = 4, picH = 2;
  std::vector<uint8_t> y, u, v;
  int yStride = 0, uvStride = 0;

  void Record(const std::string& op, int p, int a = 0, int size = 0, uint64_t ts = 0) {
    std::lock_guard<std::mutex> g(m);
    calls.push_back({op, p, a, size, ts});
  }
  std::vector<EngineCall> Calls() {
    std::lock_guard<std::mutex> g(m);
    return calls;
  }
  std::vector<std::string> Ops() {
    std::vector<std::string> out;
    for (auto& c : Calls()) out.push_back(c.op);
    return out;
  }
  int Count(const std::string& op) {
    int n = 0;
    for (auto& c : Calls()) n += c.op == op;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m);
    calls.clear();
  }
  // A flat picture of one Y, U and V value.
  void SetPicture(int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
    picW = w;
    picH = h;
    yStride = w + 3;  // strides wider than the picture, as decoders give
    uvStride = (w + 1) / 2 + 5;
    y.assign(static_cast<size_t>(yStride) * h, Y);
    u.assign(static_cast<size_t>(uvStride) * ((h + 1) / 2), U);
    v.assign(static_cast<size_t>(uvStride) * ((h + 1) / 2), V);
    havePicture = true;
  }

  void Init(const char*, EngineVideoNotify, EngineStateNotify) override { Record("Init", -1); }
  int CreatePlayer() override {
    if (refuseCreate) return -1;
    int p = nextPlayer++;
    Record("CreatePlayer", p);
    return p;
  }
  bool ReleasePlayer(int p) override {
    Record("ReleasePlayer", p);
    return true;
  }
  bool OpenStream(int p, const uint8_t* h, int len) override {
    int codec = len >= 96 ? (h[38] | (h[39] << 8)) : -1;
    Record("OpenStream", p, codec, len);
    return acceptOpen && (codec == 1 || codec == 2);
  }
  bool CloseStream(int p) override {
    Record("CloseStream", p);
    return true;
  }
  bool WriteFrame(int p, int type, const uint8_t*, int size, uint64_t dts, uint64_t) override {
    Record("Write", p, type, size, dts);
    return acceptWrite;
  }
  int CreateVideoPreview(int p, void*, const int r[4], bool) override {
    Record("CreateView", p, r[0]);
    return nextView++;
  }
  bool SetViewPreview(int p, int view, const int r[4], bool) override {
    Record("SetView", p, view, r[0]);
    return true;
  }
  bool SetViewRatioPreview(int p, int view, bool f) override {
    Record("Ratio", p, view, f);
    return true;
  }
  bool ReleaseVideoPreview(int p, int view) override {
    Record("ReleaseView", p, view);
    return true;
  }
  bool Screenshot(int p, EngineScreenshotSink sink) override {
    Record("Screenshot", p);
    if (!havePicture) return false;
    sink(p, y.data(), u.data(), v.data(), yStride, uvStride, picW, picH);
    return true;
  }
  bool SetAudioPreview(int p, bool on) override {
    Record("Audio", p, on);
    return true;
  }
  void* GetIOSView(int p, int view) override {
    Record("IOSView", p, view);
    return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + p));
  }
};

// A player whose thread only loops; the test pushes states and frames.
class FakePlayer : public CPlayer {
 public:
  std::atomic<int> openResult{0};  // non-zero: Open fails without a thread
  std::atomic<bool> openSkipsThread{false};
  std::atomic<bool> threadEndsAlone{false};
  std::atomic<bool> slowExit{false};  // the thread takes a while to leave
  std::atomic<int>* destroyed = nullptr;
  std::mutex m;
  std::vector<std::string> plays;
  std::string openedWith;
  std::vector<std::vector<uint8_t>> talk;
  std::atomic<int> steps{0}, skips{0}, iframes{0};
  int progressDuration = -1, progressPast = -1;
  std::string progressText;
  // Cloud query results.
  int queryResult = 0;
  std::vector<std::string> dates;
  std::vector<CloudRecordEntry> records;

  ~FakePlayer() override {
    if (destroyed) ++*destroyed;
  }
  void Run() override {
    while (running && !threadEndsAlone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (slowExit) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  int Open(const char* address) override {
    {
      std::lock_guard<std::mutex> g(m);
      openedWith = address ? address : "";
    }
    SetMode(PLAYER_MODE_LIVE);
    if (openResult) return openResult;
    return Start();
  }
  int VoiceIntercomStart(const char* address, int channel) override {
    (void)channel;
    int r = Open(address);
    SetMode(PLAYER_MODE_TALK);
    return r;
  }
  int OpenP2p(const std::string& dev, const std::string&, const std::vector<P2pNode>&, int, int,
              const std::string&) override {
    return Open(dev.c_str());
  }
  int QueryRecords(const std::string&, const std::string&, const std::vector<P2pNode>&, int, int,
                   const std::string&, const std::string&, int kind, RecordResultProc) override {
    SetMode(kind == 0 ? PLAYER_MODE_RECORD_DATES : PLAYER_MODE_RECORD_LIST);
    threadEndsAlone = true;  // the query is answered at once
    return Start();
  }
  int Close() override {
    Stop();
    return 0;
  }
  int Play(const char* speed) override {
    std::lock_guard<std::mutex> g(m);
    plays.push_back(speed);
    return 0;
  }
  int Step() override { return ++steps; }
  int Skip(int position) override {
    ++skips;
    return position;
  }
  int RequestIFrame() override { return ++iframes; }
  int SendTalkData(const uint8_t* data, int length) override {
    std::lock_guard<std::mutex> g(m);
    talk.emplace_back(data, data + length);
    return 0;
  }
  int GetProgress(int* duration, int* past, char text[32]) override {
    std::lock_guard<std::mutex> g(m);
    if (progressDuration < 0 && progressText.empty()) return -1;
    *duration = progressDuration;
    *past = progressPast;
    if (text) snprintf(text, 32, "%s", progressText.c_str());
    return 0;
  }
  int GetQueryResult() override { return queryResult; }
  std::vector<std::string> GetRecordDates() override { return dates; }
  std::vector<CloudRecordEntry> GetRecordEntries() override { return records; }

  // Test access to the base's protected parts.
  using CPlayer::ReceiveStreamKey;
  using CPlayer::PushVideoEvent;
  int Resync() { return m_resync; }
};

// A frame listener that keeps every frame a player hands on.
struct FrameListener {
  struct Frame {
    int type;
    std::vector<uint8_t> bytes;
  };
  std::mutex m;
  std::vector<Frame> frames;
  static void Proc(void* user, CPlayer*, int type, const uint8_t* data, int size, uint64_t,
                   uint64_t) {
    auto* self = static_cast<FrameListener*>(user);
    std::lock_guard<std::mutex> g(self->m);
    self->frames.push_back({type, std::vector<uint8_t>(data, data + size)});
  }
  std::vector<Frame> All() {
    std::lock_guard<std::mutex> g(m);
    return frames;
  }
  std::vector<Frame> Of(int type) {
    std::lock_guard<std::mutex> g(m);
    std::vector<Frame> out;
    for (auto& f : frames)
      if (f.type == type) out.push_back(f);
    return out;
  }
};

}  // namespace mvp_test
