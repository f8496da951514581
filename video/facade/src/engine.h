// The playback engine as the decoder bridge sees it. The real one is QBSDKP;
// tests put a fake in its place.
#pragma once

#include <cstdint>

namespace mvp {

// Same shape as the engine's screenshot callback: one I420 picture.
typedef void (*EngineScreenshotSink)(int engine_player, const uint8_t* y, const uint8_t* u,
                                     const uint8_t* v, int y_stride, int uv_stride, int width,
                                     int height);
typedef void (*EngineVideoNotify)(int engine_player);
typedef void (*EngineStateNotify)(int engine_player, int type);

class IPlaybackEngine {
 public:
  virtual ~IPlaybackEngine() = default;
  // QBSP_InitSDK, the two notifications, frame-control mode 33, log level 5.
  virtual void Init(const char* log_dir, EngineVideoNotify video, EngineStateNotify state) = 0;
  virtual int CreatePlayer() = 0;
  virtual bool ReleasePlayer(int player) = 0;
  virtual bool OpenStream(int player, const uint8_t* header, int length) = 0;
  virtual bool CloseStream(int player) = 0;
  // type: 0 audio, 1 key video, 2 other video.
  virtual bool WriteFrame(int player, int type, const uint8_t* data, int size, uint64_t dts,
                          uint64_t pts) = 0;
  virtual int CreateVideoPreview(int player, void* window, const int rect[4], bool preview) = 0;
  virtual bool SetViewPreview(int player, int view, const int rect[4], bool preview) = 0;
  virtual bool SetViewRatioPreview(int player, int view, bool flag) = 0;
  virtual bool ReleaseVideoPreview(int player, int view) = 0;
  virtual bool Screenshot(int player, EngineScreenshotSink sink) = 0;
  virtual bool SetAudioPreview(int player, bool on) = 0;
  virtual void* GetIOSView(int player, int view) = 0;
};

// The engine in use: the real one unless a test put another in place.
IPlaybackEngine* PlaybackEngine();
// Null restores the real engine.
void SetPlaybackEngine(IPlaybackEngine* engine);
IPlaybackEngine* RealPlaybackEngine();

}  // namespace mvp
