// Built only when the RTSP client and qbmp_sdk (whose frame form it uses)
// are part of the build.
#if defined(MVP_HAVE_VKRTSPCLIENT) && defined(MVP_HAVE_QBMP_SDK)
#include "rtsp_player.h"
#include "vkos/vkos.h"

#include "facade_log.h"
#include "frame_convert.h"
#include "player_manager.h"
#include "qbmp_player.h"

namespace mvp {

namespace {

std::mutex g_apiLock;
RtspApi g_api;

// Returns a copy, so the lock is not held while a library call runs.
RtspApi Api() {
  std::lock_guard<std::mutex> g(g_apiLock);
  return g_api;
}

}  // namespace

CRtspPlayer::CRtspPlayer() = default;

CRtspPlayer::~CRtspPlayer() {
  RTSP_HANDLE h = nullptr;
  {
    // The handle is taken out under the lock but closed after it is released, because close waits
    // for a running callback.
    std::lock_guard<std::mutex> g(m_handleLock);
    h = m_handle;
    m_handle = nullptr;
  }
  // A player deleted without Close must not be called back any more.
  if (h) Api().close(h);
}

// Meant to be called before a player opens: Close fetches the table anew, so a handle is closed
// through whichever table is set by then.
void CRtspPlayer::SetApi(const RtspApi& api) {
  std::lock_guard<std::mutex> g(g_apiLock);
  g_api = api;
}

int CRtspPlayer::Init() {
  std::string folder = ModuleFolder() + "/rtsp_logs/";
  vkos::makeLogFolder(folder);
  // A log that cannot be written does not stop the set-up; Init still returns 0.
  if (Api().init(0, folder.c_str(), "rtsp_client.log") != 0)
    MVP_LOG("rtsp log cannot be written in %s\n", folder.c_str());
  return 0;
}

void CRtspPlayer::Register() {
  CPlayerManager::Instance().SetPlayerClass(PLAYER_TYPE_RTSP,
                                            [] { return static_cast<CPlayer*>(new CRtspPlayer()); });
}

TransportHooks CRtspPlayer::Hooks() {
  TransportHooks h;
  h.init = [] {
    // The class is registered with the manager before the library is set up, whatever Init then
    // returns.
    Register();
    return Init();
  };
  h.release = [] { Api().uninit(); };
  return h;
}

int CRtspPlayer::Open(const char* address) {
  // Held until the end of Open, so a Close from another thread waits and then sees either a
  // finished connection or none.
  std::lock_guard<std::mutex> g(m_handleLock);
  // A second Open is refused before m_address changes, so the address still belongs to the running
  // connection.
  if (m_handle) return -1;
  m_address = address ? address : "";
  const RtspApi api = Api();
  RTSP_HANDLE h = api.connect(m_address.c_str(), "", "", "tcp");
  if (!h) {
    MVP_LOG("[%s:%d], rtsp connect error, url:%s\n", __FILE__, __LINE__,
            RedactAddress(m_address.c_str()).c_str());
    return -1;
  }
  m_handle = h;
  // The player itself is the user pointer, which the static procs cast back. Callbacks may arrive
  // as soon as this succeeds, even before Start.
  if (api.registe(h, &s_rtsp_event_proc, &s_rtsp_frame_proc, this) < 0) {
    // A connection without callbacks would deliver nothing. Clearing m_handle as well lets a later
    // Open try again.
    api.close(h);
    m_handle = nullptr;
    Stop();
    MVP_LOG("[%s:%d], rtsp register callback error, url:%s\n", __FILE__, __LINE__,
            RedactAddress(m_address.c_str()).c_str());
    return -1;
  }
  return Start();
}

int CRtspPlayer::Close() {
  RTSP_HANDLE h = nullptr;
  {
    std::lock_guard<std::mutex> g(m_handleLock);
    h = m_handle;
    m_handle = nullptr;
  }
  // Reached on a second Close or after a failed Open; Stop is not called on this path.
  if (!h) {
    MVP_LOG("[%s:%d], rtsp close error, m_handle:%p\n", __FILE__, __LINE__, h);
    return -1;
  }
  // Returns once any callback in progress is done; none follows.
  Api().close(h);
  // Stopping comes after the close, so no library callback is still at work on a player that has
  // been stopped.
  Stop();
  // `inThread` is left to the player's own thread, which ends at once: were
  // it cleared here, the player could be deleted before that thread let go.
  return 0;
}

void CRtspPlayer::EventCallback(int type) {
  // 15 has to be tested before the range 4 to 20, which contains it; otherwise the device limit
  // would be reported as an ordinary break. A type outside 1 to 20 changes nothing, yet the event
  // is still pushed.
  if (type == 1)
    m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
  else if (type == 2)
    m_connectState = PLAYER_CONNECT_STATE_DISCONNECTED;
  else if (type == 3)
    m_connectState = PLAYER_CONNECT_STATE_FAILED;
  else if (type == 15)
    m_connectState = PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT;
  else if (type >= 4 && type <= 20)
    m_connectState = PLAYER_CONNECT_STATE_BROKEN;
  MVP_LOG("player:%d, rtsp event:%d, state:%d\n", GetId(), type, m_connectState.load());
  PushConnectEvent(m_connectState);
}

void CRtspPlayer::FrameCallback(int kind, const uint8_t* data, int length,
                                const QbmpStreamMeta* meta) {
  // Key material is no frame: it goes on under its own kind, without a scratch buffer, and any
  // meta that came with it is not looked at.
  if (kind == QBMP_DATA_KEY_MATERIAL) {
    DeliverFrame(this, STREAM_KIND_STREAM_KEY, data, length, nullptr);
    return;
  }
  // The header is set before the frame that came with it is delivered, so the frame never precedes
  // the description of its own stream.
  if (meta) {
    StreamHeaderFields f;
    HeaderFromMeta(GetId(), StreamMetaOf(*meta), &f);
    MVP_LOG("[CRtspPlayer::FrameCallback], player:%d, video:%d, %dx%d, audio:%d\n", GetId(),
            f.video_codec, f.width, f.height, f.has_audio ? f.audio_codec : -1);
    uint8_t header[kStreamHeaderSize];
    WriteStreamHeader(f, header);
    SetStreamHeader(header);
  }
  DeliverFrame(this, kind, data, length, &m_scratch);
}

void CRtspPlayer::s_rtsp_event_proc(RTSP_HANDLE, int type, void* user) {
  if (user) static_cast<CRtspPlayer*>(user)->EventCallback(type);
}

// The two unnamed numbers are the low and high timestamp words; they are not passed on, so
// FrameCallback works without the library's time.
void CRtspPlayer::s_rtsp_frame_proc(RTSP_HANDLE, int kind, const void* data, int length, uint32_t,
                                    uint32_t, const QbmpStreamMeta* meta, void* user) {
  if (user)
    static_cast<CRtspPlayer*>(user)->FrameCallback(kind, static_cast<const uint8_t*>(data), length,
                                                   meta);
}

}  // namespace mvp

#endif
