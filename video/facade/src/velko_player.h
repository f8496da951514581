// Player of the platform's media-server streams (addresses "velko://..."),
// through vkMediaSvrPlayer2. That library calls nobody back: the player's
// thread asks for the connection result once a second and, once connected,
// polls for frames every millisecond.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "library_hooks.h"
#include "player.h"

namespace mvp {

class CVelkoPlayer : public CPlayer {
 public:
  CVelkoPlayer();
  ~CVelkoPlayer() override;

  // One-time library set-up during the facade's initialisation: 0.
  static int Init();
  // Makes the manager create this class for "velko" addresses.
  static void Register();
  // The set-up and release the facade runs in its media-server slot.
  static TransportHooks Hooks();
  // The pause after a disconnect before the player counts as ended (tests
  // lower it).
  static std::atomic<uint32_t> s_releasePauseMs;

  void Run() override;
  int Open(const char* address) override;
  int Close() override;
  int Play(const char* speed) override;
  int Step() override;
  int SkipTime(const char* date_time) override;
  int Skip(int position) override;
  int RequestIFrame() override;
  int GetProgress(int* duration, int* past, char text[32]) override;

  // `event` is the library's connect result: 0 connected, 1 failed,
  // 2 broken; anything else is only logged.
  void funcEventCallback(int event);
  void funDataCallback(int codec, int frame_type, const uint8_t* data, int length, int timestamp);

 private:
  void FreeBuffer();

  int m_handle = 0;  // 0 never connected, -1 connect refused; player thread only
  std::unique_ptr<uint8_t[]> m_frameBuffer;  // player thread only
};

}  // namespace mvp
