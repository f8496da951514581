#include "manager.h"

#include <SDL.h>
#include <dlfcn.h>

#include <future>
#include <memory>

#include "allocator.h"
#include "hostwindow.h"
#include "log.h"

namespace QBSDKP {

Manager& Manager::Instance() {
  // The log and the allocator are made first so they outlive the engine.
  EngineLog();
  Allocator::Instance();
  static Manager m;
  return m;
}

Manager::Manager() : _output([this](std::function<void()> t) { PostRender(std::move(t)); }) {
  for (int i = 0; i < PLAYER_MAX_NUMBER; ++i) _players[i].SetIndex(i);
}

Manager::~Manager() {
  // At unload the loader's lock is held: the render thread must not load or
  // unload libraries then (SDL_Quit does), so SDL is shut down here instead.
  _unloading = true;
  if (!_released) Release();
}

bool Manager::Init() {
  std::lock_guard<std::mutex> g(_lifeLock);
  // A second call while running starts nothing new.
  if (_mainThread.joinable()) return true;
  _released = false;
  _renderStop = false;
  _mainStop = false;
  EngineLog().Start();
  _renderThread = std::thread(&Manager::RenderLoop, this);
  _mainThread = std::thread(&Manager::MainWork, this);
  // Wait (bounded) until SDL has started on the render thread, so a host
  // that unloads the library right away never catches it loading its
  // drivers.
  auto started = std::make_shared<std::promise<void>>();
  auto done = started->get_future();
  PostRender([this, started] {
    StartSdl();
    started->set_value();
  });
  done.wait_for(std::chrono::seconds(5));
  return true;
}

void Manager::StartSdl() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // Software all the way: the window framebuffer too (no GL behind it).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The host owns the process's signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // One subsystem at a time: a machine without a sound device still shows
  // video, and one without a display still plays sound.
  if (SDL_Init(0) != 0) {
    Log(kError, "%s", SDL_GetError());
    return;
  }
  _sdlStarted = true;
  const Uint32 systems[] = {SDL_INIT_TIMER, SDL_INIT_VIDEO, SDL_INIT_AUDIO};
  for (Uint32 s : systems)
    if (SDL_InitSubSystem(s) != 0) Log(kError, "%s", SDL_GetError());
  if (SDL_WasInit(SDL_INIT_VIDEO)) InstallHostWindowErrorGuard();
}

namespace {
// The release may run at process exit on one of the engine's own threads
// (an exit() from a callback); a thread cannot wait for itself.
void joinOrDetach(std::thread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id())
    t.detach();
  else
    t.join();
}
}  // namespace

bool Manager::Release() {
  std::lock_guard<std::mutex> g(_lifeLock);
  Log(kDebug, "QBSDKP::Manager::Release");
  _released = true;
  _mainStop = true;
  joinOrDetach(_mainThread);
  for (int i = 0; i < PLAYER_MAX_NUMBER; ++i) _players[i].Release();
  {
    std::lock_guard<std::mutex> q(_queueLock);
    _renderStop = true;
  }
  _queueCv.notify_all();
  joinOrDetach(_renderThread);
  if (_unloading && _sdlStarted) {
    SDL_CloseAudio();
    SDL_Quit();
    _sdlStarted = false;
  }
  Allocator::Instance().clear();
  EngineLog().Stop();
  EngineLog().CloseFile();
  // The device itself was closed by the render thread with SDL_Quit.
  _output.Drop();
  if (_output.IsOpen()) _output.Close();
  {
    std::lock_guard<std::mutex> q(_queueLock);
    _SDLQueue.clear();
  }
  return true;
}

int Manager::CreatePlayer() {
  std::lock_guard<std::mutex> g(_tableLock);
  for (int i = 0; i < PLAYER_MAX_NUMBER; ++i) {
    if (!_players[i].inUse) {
      _players[i].inUse = true;
      _players[i].HandOut();
      _players[i].SetFrameControlMode(_defaultFrameControlMode);
      int cur = _highestPlayer.load();
      while (i > cur && !_highestPlayer.compare_exchange_weak(cur, i)) {
      }
      return i;
    }
  }
  return -1;
}

void Manager::SetClock(Clock* c) {
  for (auto& p : _players) p.SetClock(c);
}

void Manager::PostRender(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> g(_queueLock);
    _SDLQueue.push_back(std::move(task));
  }
  _queueCv.notify_one();
}

size_t Manager::RenderQueueSize() {
  std::lock_guard<std::mutex> g(_queueLock);
  return _SDLQueue.size();
}

size_t Manager::RunRenderTasksHere() {
  size_t n = 0;
  for (;;) {
    std::function<void()> t;
    {
      std::lock_guard<std::mutex> g(_queueLock);
      if (_SDLQueue.empty()) return n;
      t = std::move(_SDLQueue.front());
      _SDLQueue.pop_front();
    }
    t();
    ++n;
  }
}

void Manager::WorkPass() {
  const int hi = std::min(_highestPlayer.load(), PLAYER_MAX_NUMBER - 1);
  for (int i = 0; i <= hi; ++i)
    if (_players[i].StreamOpen()) _players[i].WorkThreadProc();
}

void Manager::MainWork() {
  while (!_mainStop) {
    const auto t0 = std::chrono::steady_clock::now();
    WorkPass();
    if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Manager::RenderLoop() {
  auto lastReport = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  std::unique_lock<std::mutex> lk(_queueLock);
  for (;;) {
    // Wake at least every 100 ms so the windows' X events are read.
    _queueCv.wait_for(lk, std::chrono::milliseconds(100),
                      [this] { return !_SDLQueue.empty() || _renderStop; });
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport >= std::chrono::seconds(1)) {
      Log(kDebug, "Manager::UpdateSDLThread, _SDLQueue size:%d", static_cast<int>(_SDLQueue.size()));
      lastReport = now;
    }
    while (!_SDLQueue.empty()) {
      auto t = std::move(_SDLQueue.front());
      _SDLQueue.pop_front();
      lk.unlock();
      t();
      lk.lock();
    }
    if (_sdlStarted && SDL_WasInit(SDL_INIT_VIDEO)) {
      lk.unlock();
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      lk.lock();
    }
    if (_renderStop) break;
  }
  lk.unlock();
  if (_sdlStarted && !_unloading) {
    SDL_CloseAudio();
    SDL_Quit();
    _sdlStarted = false;
  }
}

int Manager::AddPostProcess(const char* path, const char* name) {
  std::lock_guard<std::mutex> g(_ppLock);
  const std::string n = name ? name : "";
  for (int i = 0; i < POSTPROCESS_MAX_NUMBER; ++i)
    if (_pp[i].library && _pp[i].name == n) return i;
  int slot = -1;
  for (int i = 0; i < POSTPROCESS_MAX_NUMBER; ++i)
    if (!_pp[i].library) {
      slot = i;
      break;
    }
  if (slot < 0 || !path) return -1;
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return -1;
  PostProcessSlot s;
  s.name = n;
  s.path = path;
  s.library = lib;
  s.init = reinterpret_cast<QbspInitPostProcessFn>(dlsym(lib, "InitPostProcess"));
  s.create = reinterpret_cast<QbspCreatePostProcessInstanceFn>(dlsym(lib, "CreatePostProcessInstance"));
  s.process = reinterpret_cast<QbspDoPostProcessFn>(dlsym(lib, "DoPostProcess"));
  s.destroy = reinterpret_cast<QbspDestoryPostProcessInstanceFn>(dlsym(lib, "DestoryPostProcessInstance"));
  s.release = reinterpret_cast<QbspReleasePostProcessFn>(dlsym(lib, "ReleasePostProcess"));
  // A library without all five entry points is not a plug-in of ours.
  if (!s.init || !s.create || !s.process || !s.destroy || !s.release) {
    dlclose(lib);
    return -1;
  }
  s.init(0);
  s.instance = s.create();
  _pp[slot] = s;
  return slot;
}

int Manager::RemovePostProcess(int slot) {
  if (slot < 0 || slot >= POSTPROCESS_MAX_NUMBER) return -1;
  std::lock_guard<std::mutex> g(_ppLock);
  PostProcessSlot& s = _pp[slot];
  if (!s.library) return -1;
  s.destroy(s.instance);
  s.release();
  dlclose(s.library);
  s = PostProcessSlot();
  return 0;
}

void Manager::RunPostProcess(VideoFrame& pic) {
  std::lock_guard<std::mutex> g(_ppLock);
  for (auto& s : _pp) {
    if (!s.process) continue;
    // Plug-ins change the picture in place.
    if (!Video::MakeWritable(pic)) return;
    QbspPostProcessFrame f{pic.width,     pic.height,    pic.strides[0], pic.strides[1],
                           pic.strides[2], pic.planes[0], pic.planes[1],  pic.planes[2]};
    s.process(s.instance, &f);
  }
}

}  // namespace QBSDKP
