// Built only when vkMediaSvrPlayer2 is part of the build.
#ifdef MVP_HAVE_VKMEDIASVRPLAYER2
#include "velko_player.h"

#include <vkMediaSvrPlayer2/vk_media_player.h>

#include <chrono>
#include <new>
#include <thread>

#include "facade_log.h"
#include "player_manager.h"
#include "stream_header.h"

namespace mvp {

namespace {

// Plays a media-server stream by polling: Open stores the address and starts the player's thread,
// and Run connects, asks for the connect result and fetches frames until running goes false.
// Library results go through funcEventCallback, which moves m_connectState and allocates or frees
// the frame buffer; frames go through funDataCallback, which puts a stream header ahead of them
// and hands them to ProcFrameData. Frames are polled only while the state is connected and the
// buffer exists, so after a failure or break reported inside the loop the thread idles until it is
// stopped.
constexpr int kFrameBufferSize = 0x100000;
constexpr size_t kSchemeLength = 8;  // "velko://"

}  // namespace

std::atomic<uint32_t> CVelkoPlayer::s_releasePauseMs{5000};

CVelkoPlayer::CVelkoPlayer() = default;

CVelkoPlayer::~CVelkoPlayer() = default;

int CVelkoPlayer::Init() {
  // Sockets need no start-up here; the library's set-up does the rest.
  vk_media_player_init("user_id", "version_no");
  return 0;
}

void CVelkoPlayer::Register() {
  CPlayerManager::Instance().SetPlayerClass(PLAYER_TYPE_VELKO,
                                            [] { return static_cast<CPlayer*>(new CVelkoPlayer()); });
}

TransportHooks CVelkoPlayer::Hooks() {
  TransportHooks h;
  h.init = [] {
    Register();
    return Init();
  };
  h.release = [] { vk_media_player_dini(); };
  return h;
}

// A null address becomes an empty one, for which Run connects with an empty descriptor. Address
// and mode are set before Start because the started thread reads the address.
int CVelkoPlayer::Open(const char* address) {
  m_address = address ? address : "";
  SetMode(PLAYER_MODE_LIVE);
  return Start();
}

int CVelkoPlayer::Close() {
  Stop();
  return 0;
}

int CVelkoPlayer::Play(const char* speed) {
  MVP_LOG("player:%d, speed:%s\n", GetId(), speed ? speed : "(null)");
  return 0;
}

int CVelkoPlayer::Step() {
  MVP_LOG("player:%d, step\n", GetId());
  Play("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Play("0");
  return 0;
}

int CVelkoPlayer::Skip(int position) {
  MVP_LOG("player:%d, start_pos:%d\n", GetId(), position);
  return 0;
}

int CVelkoPlayer::SkipTime(const char* date_time) {
  MVP_LOG("player:%d, date_time:%s\n", GetId(), date_time ? date_time : "(null)");
  return 0;
}

int CVelkoPlayer::RequestIFrame() {
  MVP_LOG("player:%d, request i-frame\n", GetId());
  return 0;
}

// The output pointers are not touched, so the caller's variables keep their values and the -1 is
// the whole answer.
int CVelkoPlayer::GetProgress(int*, int*, char*) { return -1; }

void CVelkoPlayer::FreeBuffer() { m_frameBuffer.reset(); }

void CVelkoPlayer::Run() {
  int64_t lastSecond = NowSeconds();
  m_connectState = PLAYER_CONNECT_STATE_CONNECTING;
  // 0 and -1 both mean that no connection is held; another value is left from an earlier run of
  // the same object.
  if (m_handle != 0 && m_handle != -1) {
    MVP_LOG("player:%d, vk_media_player_disconnect\n", GetId());
    vk_media_player_disconnect(m_handle);
  }
  MVP_LOG("player:%d, vk_media_player_connect\n", GetId());
  const char* descriptor = m_address.size() >= kSchemeLength ? m_address.c_str() + kSchemeLength : "";
  m_handle = vk_media_player_connect(descriptor);
  if (m_handle == -1) {
    MVP_LOG("vk_media_player_connect failed\n");
    funcEventCallback(1);
    return;
  }
  while (running) {
    const int64_t now = NowSeconds();
    if (now != lastSecond) {
      lastSecond = now;
      if (m_connectState == PLAYER_CONNECT_STATE_CONNECTING)
        funcEventCallback(vk_media_player_get_connect_result(m_handle));
      ++m_seconds;
    }
    // Without a frame buffer (out of memory) frames are left to the library.
    if (m_connectState == PLAYER_CONNECT_STATE_CONNECTED && m_frameBuffer) {
      // Set afresh on each pass, because the call overwrites these variables: length goes in as
      // the buffer's capacity and comes back as the frame's size.
      int length = kFrameBufferSize, codec = 0, type = 0, timestamp = 0, event = 0;
      float rate1 = 0.0f, rate2 = 0.0f;
      const bool got = vk_media_player_get_media_data(m_handle, m_frameBuffer.get(), length, codec,
                                                      type, timestamp, event, rate1, rate2);
      // A frame counts only when the call succeeded with event 0. Event 2 is handled even when no
      // frame came.
      if (got && event == 0)
        funDataCallback(codec, type, m_frameBuffer.get(), length, timestamp);
      else if (event == 2)
        funcEventCallback(2);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MVP_LOG("player:%d, vk_media_player_disconnect\n", GetId());
  // Taken before the disconnect, so the logged time includes the pause: at least 5000 ms with the
  // default setting.
  const auto start = std::chrono::steady_clock::now();
  vk_media_player_disconnect(m_handle);
  // The library closes in the background: give it time before the manager
  // may delete this player.
  std::this_thread::sleep_for(std::chrono::milliseconds(s_releasePauseMs.load()));
  FreeBuffer();
  MVP_LOG("player:%d, time:%dms\n", GetId(),
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count()));
}

void CVelkoPlayer::funcEventCallback(int event) {
  const int id = GetId();
  switch (event) {
    case 0:
      // The nothrow form gives null instead of an exception on the player thread. The state still
      // becomes connected then, and Run's test of the buffer keeps frames from being fetched.
      m_frameBuffer.reset(new (std::nothrow) uint8_t[kFrameBufferSize]);
      if (!m_frameBuffer) MVP_LOG("player:%d, system out of memory\n", id);
      m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
      {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_keyFrames = 0;
      }
      MVP_LOG("player:%d, QMIXC_EVENT_TYPE_CONNECTED:%d\n", id, event);
      break;
    case 1:
      m_connectState = PLAYER_CONNECT_STATE_FAILED;
      MVP_LOG("player:%d, PLAYER_CONNECT_STATE_FAILED:%d\n", id, event);
      FreeBuffer();
      break;
    case 2:
      m_connectState = PLAYER_CONNECT_STATE_BROKEN;
      MVP_LOG("player:%d, PLAYER_CONNECT_STATE_BROKEN:%d\n", id, event);
      FreeBuffer();
      break;
    default:
      MVP_LOG("player:%d, Unknown event:%d\n", id, event);
      break;
  }
  PushConnectEvent(m_connectState);
}

void CVelkoPlayer::funDataCallback(int codec, int frame_type, const uint8_t* data, int length,
                                   int timestamp) {
  if (!m_frameBuffer) {
    MVP_LOG("player:%d, system out of memory\n", GetId());
    return;
  }
  // Type 2 alone becomes FRAME_OTHER, and type 1 alone can cause a header to be written.
  int type = FRAME_KEY;
  if (frame_type == 1) {
    if (!m_headerSet) {
      // The server sends no picture size: the engine learns it from the
      // stream itself.
      StreamHeaderFields f;
      f.video_codec = codec == 2 ? 2 : 1;
      uint8_t h[kStreamHeaderSize];
      WriteStreamHeader(f, h);
      SetStreamHeader(h);
    }
  } else if (frame_type == 2) {
    type = FRAME_OTHER;
  }
  const uint64_t ts = static_cast<uint64_t>(static_cast<int64_t>(timestamp));
  ProcFrameData(type, data, length, ts, ts);
}

}  // namespace mvp
#endif  // MVP_HAVE_VKMEDIASVRPLAYER2
