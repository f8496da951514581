// Player of "rtmp" addresses through qmc. It has no loop of its own: qmc
// calls it back on the connection's worker thread, and the player turns
// those calls into connection states and frames.
#pragma once

#include <qmc/qmc.h>

#include <cstdint>
#include <mutex>

#include "library_hooks.h"
#include "player.h"
#include "stream_header.h"

namespace mvp {

// The qmc calls the player makes, replaceable by tests.
struct QmcApi {
  void (*enable_log)(int, const char*, int) = &QMC_EnableLog;
  void (*register_callback)(QmcEventCallback, QmcDataCallback) = &QMC_RegisterCallback;
  QMC_HANDLE (*connect)(const char*, int, int, void*) = &QMC_Connect;
  void (*close)(QMC_HANDLE) = &QMC_Close;
};

// The stream header a qmc metadata record describes. `player` only names
// the player in the log.
void HeaderFromQmcMetadata(int player, const QMC_Metadata_t& meta, StreamHeaderFields* out);

class CRtmpPlayer : public CPlayer {
 public:
  CRtmpPlayer();
  ~CRtmpPlayer() override;

  // One-time library set-up during the facade's initialisation: 0.
  static int Init();
  // Makes the manager create this class for "rtmp" addresses.
  static void Register();
  // The set-up and release the facade runs in its RTMP slot.
  static TransportHooks Hooks();
  static void SetApi(const QmcApi& api);

  void Run() override {}
  int Open(const char* address) override;
  int Close() override;
  int Play(const char*) override { return 0; }
  int Step() override { return 0; }
  int Skip(int) override { return 0; }
  int GetProgress(int*, int*, char*) override { return 0; }

  void RtmpEventCallback(int type);
  void RtmpDataCallback(int type, const uint8_t* data, int length, int timestamp, int timestamp2);

  static void s_rtmp_event_proc(QMC_HANDLE handle, void* user, int type, const char* text);
  static void s_rtmp_data_proc(QMC_HANDLE handle, void* user, int type, const void* data,
                               int length, int timestamp, int timestamp2);

 private:
  std::mutex m_handleLock;
  QMC_HANDLE m_handle = nullptr;
};

}  // namespace mvp
