// The one engine object: the player table, the main-work and render threads,
// the render task queue, the host callbacks, the audio output and the
// post-process plug-ins.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "QBSDKP/qbsdkp.h"
#include "audio.h"
#include "clock.h"
#include "frames.h"
#include "player.h"

namespace QBSDKP {

class Manager {
 public:
  static constexpr int PLAYER_MAX_NUMBER = QBSP_PLAYER_MAX_NUMBER;
  static constexpr int VIEW_MAX_NUMBER = QBSP_VIEW_MAX_NUMBER;
  static constexpr int POSTPROCESS_MAX_NUMBER = QBSP_POSTPROCESS_MAX_NUMBER;

  static Manager& Instance();
  ~Manager();

  bool Init();
  bool Release();
  bool Running() const { return _mainThread.joinable(); }

  int CreatePlayer();
  Player& GetPlayer(int i) { return _players[i]; }
  int HighestPlayer() const { return _highestPlayer; }
  void SetDefaultFrameControlMode(int m) { _defaultFrameControlMode = m; }

  void PostRender(std::function<void()> task);
  // Runs the queued render tasks on the calling thread; for tests that do
  // not start the engine's threads.
  size_t RunRenderTasksHere();
  size_t RenderQueueSize();
  // One pass of the main-work thread; tests call it with the threads off.
  void WorkPass();

  void SetCallBack(QbspVideoCallback v, QbspStateCallback s) {
    _videoCb = v;
    _stateCb = s;
  }
  QbspVideoCallback VideoCallback() const { return _videoCb; }
  QbspStateCallback StateCallback() const { return _stateCb; }

  AudioOutput& Output() { return _output; }

  int AddPostProcess(const char* path, const char* name);
  int RemovePostProcess(int slot);
  void RunPostProcess(VideoFrame& pic);

  // Every player's clock (tests move time by hand).
  void SetClock(Clock* c);

 private:
  Manager();
  void MainWork();
  void RenderLoop();
  void StartSdl();

  struct PostProcessSlot {
    std::string name, path;
    void* library = nullptr;
    QbspInitPostProcessFn init = nullptr;
    QbspCreatePostProcessInstanceFn create = nullptr;
    QbspDoPostProcessFn process = nullptr;
    QbspDestoryPostProcessInstanceFn destroy = nullptr;
    QbspReleasePostProcessFn release = nullptr;
    uint64_t instance = 0;
  };

  std::mutex _tableLock;
  std::atomic<int> _highestPlayer{0};
  Player _players[PLAYER_MAX_NUMBER];
  std::atomic<bool> _released{false}, _renderStop{false}, _mainStop{false};
  std::mutex _lifeLock;  // init and release
  std::thread _mainThread, _renderThread;
  std::mutex _queueLock;
  std::condition_variable _queueCv;
  std::deque<std::function<void()>> _SDLQueue;
  bool _sdlStarted = false;  // render thread, then the release
  std::atomic<bool> _unloading{false};
  std::atomic<int> _defaultFrameControlMode{0};
  std::atomic<QbspVideoCallback> _videoCb{nullptr};
  std::atomic<QbspStateCallback> _stateCb{nullptr};
  AudioOutput _output;
  std::mutex _ppLock;
  PostProcessSlot _pp[POSTPROCESS_MAX_NUMBER];
};

}  // namespace QBSDKP
