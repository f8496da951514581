// Player of "rtsp" addresses through the RTSP client library. It has no loop
// of its own: the library calls it back on its connection thread, and the
// player turns those calls into connection states and frames.
#pragma once

#include <rtspclient/rtspclient.h>

#include <mutex>
#include <vector>

#include "library_hooks.h"
#include "player.h"

namespace mvp {

// The library's calls the player makes, replaceable by tests.
struct RtspApi {
  int (*init)(int, const char*, const char*) = &RTSP_Init;
  int (*uninit)() = &RTSP_UnInit;
  RTSP_HANDLE (*connect)(const char*, const char*, const char*, const char*) = &RTSP_Connect;
  int (*registe)(RTSP_HANDLE, RtspEventProc, RtspFrameProc, void*) = &RTSP_RegisteCallback;
  int (*close)(RTSP_HANDLE) = &RTSP_Close;
};

class CRtspPlayer : public CPlayer {
 public:
  CRtspPlayer();
  ~CRtspPlayer() override;

  // One-time library set-up during the facade's initialisation: 0.
  static int Init();
  // Makes the manager create this class for "rtsp" addresses.
  static void Register();
  // The set-up and release the facade runs in its RTSP slot.
  static TransportHooks Hooks();
  static void SetApi(const RtspApi& api);

  void Run() override {}
  int Open(const char* address) override;
  int Close() override;
  int Play(const char*) override { return 0; }
  int Step() override { return 0; }
  int Skip(int) override { return 0; }
  int GetProgress(int*, int*, char*) override { return 0; }

  // Library event: 1 connected, 2 ended by the peer, 3 connect failed, 15
  // over the device's limit, 4..20 broken; others repeat the last state.
  void EventCallback(int type);
  void FrameCallback(int kind, const uint8_t* data, int length, const QbmpStreamMeta* meta);

  static void s_rtsp_event_proc(RTSP_HANDLE handle, int type, void* user);
  static void s_rtsp_frame_proc(RTSP_HANDLE handle, int kind, const void* data, int length,
                                uint32_t ts_low, uint32_t ts_high, const QbmpStreamMeta* meta,
                                void* user);

 private:
  std::mutex m_handleLock;
  RTSP_HANDLE m_handle = nullptr;
  std::vector<uint8_t> m_scratch;  // library thread only
};

}  // namespace mvp
