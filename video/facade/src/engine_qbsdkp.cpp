/*
 * Connects the playback-engine interface to the QBSDKP library when MVP_HAVE_QBSDKP is defined,
 * and otherwise to a class whose operations report failure. Calls go down through thin forwarding
 * methods; notifications come back through two free functions that look up the receivers stored by
 * Init. Callers get their engine from PlaybackEngine, which prefers the one given to
 * SetPlaybackEngine.
 */
#include <atomic>

#include "engine.h"
#include "facade_log.h"

#ifdef MVP_HAVE_QBSDKP
#include <QBSDKP/qbsdkp.h>
#endif

namespace mvp {

namespace {

#ifdef MVP_HAVE_QBSDKP

// The library's callbacks carry no context argument, so the receivers have to be global; atomic
// because they may be replaced while a callback reads them.
std::atomic<EngineVideoNotify> g_videoNotify{nullptr};
std::atomic<EngineStateNotify> g_stateNotify{nullptr};

void OnVideo(int player, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int) {
  if (EngineVideoNotify f = g_videoNotify.load()) f(player);
}

void OnState(int player, int type) {
  if (EngineStateNotify f = g_stateNotify.load()) f(player, type);
}

QbspRect ToRect(const int r[4]) { return QbspRect{r[0], r[1], r[2], r[3]}; }

class QbsdkpEngine : public IPlaybackEngine {
 public:
  void Init(const char* log_dir, EngineVideoNotify video, EngineStateNotify state) override {
    // Stored before QBSP_SetCallBack, so a notification that arrives at once already finds its
    // receiver; the other way round it would be dropped.
    g_videoNotify = video;
    g_stateNotify = state;
    QBSP_InitSDK();
    QBSP_SetCallBack(&OnVideo, &OnState);
    QBSP_SetDefaultFrameControlMode(33);
    QBSP_ConfigLog(5, log_dir);
  }
  int CreatePlayer() override { return QBSP_CreatePlayer(); }
  bool ReleasePlayer(int p) override { return QBSP_ReleasePlayer(p); }
  bool OpenStream(int p, const uint8_t* h, int len) override { return QBSP_OpenStream(p, h, len); }
  bool CloseStream(int p) override { return QBSP_CloseStream(p); }
  bool WriteFrame(int p, int type, const uint8_t* d, int n, uint64_t dts, uint64_t pts) override {
    return QBSP_WriteToStreamOneFrame(p, type, d, n, dts, pts);
  }
  int CreateVideoPreview(int p, void* w, const int r[4], bool preview) override {
    QbspRect rect = ToRect(r);
    return QBSP_CreateVideoPreview(p, w, &rect, preview);
  }
  bool SetViewPreview(int p, int v, const int r[4], bool preview) override {
    QbspRect rect = ToRect(r);
    return QBSP_SetViewPreview(p, v, &rect, preview);
  }
  bool SetViewRatioPreview(int p, int v, bool f) override { return QBSP_SetViewRatioPreview(p, v, f); }
  bool ReleaseVideoPreview(int p, int v) override { return QBSP_ReleaseVideoPreview(p, v); }
  bool Screenshot(int p, EngineScreenshotSink sink) override { return QBSP_Screenshot(p, sink); }
  bool SetAudioPreview(int p, bool on) override { return QBSP_SetAudioPreview(p, on); }
  void* GetIOSView(int p, int v) override {
    // The library hands the view back as an integer, which is widened to pointer size before the
    // cast.
    return reinterpret_cast<void*>(static_cast<intptr_t>(QBSDKP_GetIOSView(p, v)));
  }
};

#else
// A build without the playback engine: nothing can be decoded or shown.
class QbsdkpEngine : public IPlaybackEngine {
 public:
  void Init(const char*, EngineVideoNotify, EngineStateNotify) override {
    MVP_LOG("playback engine not built in\n");
  }
  // -1 is also what DecoderEntry holds before an engine player or view exists.
  int CreatePlayer() override { return -1; }
  bool ReleasePlayer(int) override { return false; }
  bool OpenStream(int, const uint8_t*, int) override { return false; }
  bool CloseStream(int) override { return false; }
  bool WriteFrame(int, int, const uint8_t*, int, uint64_t, uint64_t) override { return false; }
  int CreateVideoPreview(int, void*, const int*, bool) override { return -1; }
  bool SetViewPreview(int, int, const int*, bool) override { return false; }
  bool SetViewRatioPreview(int, int, bool) override { return false; }
  bool ReleaseVideoPreview(int, int) override { return false; }
  bool Screenshot(int, EngineScreenshotSink) override { return false; }
  bool SetAudioPreview(int, bool) override { return false; }
  void* GetIOSView(int, int) override { return nullptr; }
};
#endif

std::atomic<IPlaybackEngine*> g_engine{nullptr};

}  // namespace

// Built on first use and never deleted, so the pointer stays valid up to process exit.
IPlaybackEngine* RealPlaybackEngine() {
  static IPlaybackEngine* real = new QbsdkpEngine();
  return real;
}

IPlaybackEngine* PlaybackEngine() {
  // Read once, so a change between the test and the return cannot yield null.
  IPlaybackEngine* e = g_engine.load();
  return e ? e : RealPlaybackEngine();
}

// Swaps the pointer only: the engine is not owned here, and player numbers made by the previous
// engine are not carried over.
void SetPlaybackEngine(IPlaybackEngine* engine) { g_engine = engine; }

}  // namespace mvp
