// Built only when qbmp_sdk is part of the build.
#ifdef MVP_HAVE_QBMP_SDK
#include "qbmp_player.h"
#include "vkos/vkos.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "facade_log.h"
#include "frame_convert.h"
#include "player_manager.h"
#include "talkback.h"

namespace mvp {

CQbmpPlayer::CQbmpPlayer() = default;

CQbmpPlayer::~CQbmpPlayer() {
  // A player whose thread never ran may still hold nothing; one whose thread
  // ran closed its handle on the way out.
  QBMP_HANDLE h = nullptr;
  {
    // The handle is taken out and cleared in one locked step, and closed after the lock is
    // released, so no other thread can pick it up through Handle().
    std::lock_guard<std::mutex> g(m_handleLock);
    h = m_handle;
    m_handle = nullptr;
  }
  if (h) QBMP_Close(h);
}

int CQbmpPlayer::Init() {
  // Sockets need no start-up here (the library's own socket layer does it).
  QBMP_Init(0x10000);
  if (const char* v = QBMP_GetVersion()) MVP_LOG("%s\n", v);
  // The folder is made before logging is switched on, since the library is given its path right
  // after.
  std::string folder = ModuleFolder() + "/qbmp_logs/";
  vkos::makeLogFolder(folder);
  QBMP_EnableLog(folder.c_str(), 2, 3, nullptr);
  return 0;
}

void CQbmpPlayer::Register() {
  CPlayerManager::Instance().SetPlayerClass(PLAYER_TYPE_QBMP,
                                            [] { return static_cast<CPlayer*>(new CQbmpPlayer()); });
}

// Null until Run has connected and again once its loop has ended. The lock guards only the reading
// of the pointer and does not keep the connection open afterwards.
QBMP_HANDLE CQbmpPlayer::Handle() {
  std::lock_guard<std::mutex> g(m_handleLock);
  return m_handle;
}

int CQbmpPlayer::Open(const char* address) {
  // Address and mode are set before Start because Run and the data callback read them. The result
  // is that of Start; how the connection went comes later as a connect event.
  m_address = address ? address : "";
  SetMode(PLAYER_MODE_LIVE);
  return Start();
}

int CQbmpPlayer::VoiceIntercomStart(const char* address, int) {
  m_address = address ? address : "";
  SetMode(PLAYER_MODE_TALK);
  return Start();
}

int CQbmpPlayer::Close() {
  // The stopped time is asked for only when the thread is neither running nor inside Run;
  // otherwise the log shows 0.
  bool alive = IsRunning() || InThread();
  MVP_LOG("player:%d, running:%d, inThread:%d, StoppedSeconds:%d\n", GetId(), running.load(),
          inThread.load(), alive ? 0 : static_cast<int>(StoppedMs() / 1000));
  Stop();
  return 0;
}

int CQbmpPlayer::VoiceIntercomStop() {
  // Sent before Close, because Run closes the connection when its loop ends and there would be no
  // handle left to send it on.
  int ret = QBMP_SetTalkStop(Handle(), nullptr, 0);
  MVP_LOG("player:%d, QBMP_SetTalkStop, ret=%d\n", GetId(), ret);
  return Close();
}

int CQbmpPlayer::Play(const char* speed) {
  MVP_LOG("player:%d, speed:%s\n", GetId(), speed ? speed : "(null)");
  QBMP_SetPlayBackSpeed(Handle(), speed);
  return 0;
}

// Reads the rate from the stored stream header: 25/1 gives 40 ms, 30000/1001 gives 33 after
// truncation. An unset rate, or one above 1000 frames a second, would give less than 1 ms and
// becomes 30.
int CQbmpPlayer::FrameTimeMs() {
  uint8_t h[kStreamHeaderSize];
  GetStreamHeader(h);
  StreamHeaderFields f;
  ReadStreamHeader(h, &f);
  int ms = 0;
  if (f.fps_num > 0 && f.fps_den > 0) ms = static_cast<int>(1000.0 / (double(f.fps_num) / f.fps_den));
  return ms < 1 ? 30 : ms;
}

// One step is a matter of time, not of counting frames: speed 1 for about one frame time, then
// speed 0. The calling thread sleeps for that long.
int CQbmpPlayer::Step() {
  Play("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(FrameTimeMs()));
  Play("0");
  return 0;
}

int CQbmpPlayer::Skip(int position) {
  MVP_LOG("player:%d, start_pos:%d\n", GetId(), position);
  QBMP_SetPlayBackStartPos(Handle(), position);
  return 0;
}

int CQbmpPlayer::SkipTime(const char* date_time) {
  MVP_LOG("player:%d, date_time:%s\n", GetId(), date_time ? date_time : "(null)");
  // The library takes milliseconds, so 1700000000 seconds is sent as 1700000000000. A null text,
  // or one that gives no positive time, is sent as 0.
  int64_t seconds = date_time ? DateTimeString2Time(date_time) : 0;
  uint64_t ms = seconds > 0 ? static_cast<uint64_t>(seconds) * 1000u : 0;
  QBMP_SetPlayBackStartTime(Handle(), ms);
  MVP_LOG("player:%d, QBMP_SetPlayBackStartTime:%llu\n", GetId(),
          static_cast<unsigned long long>(ms));
  return 0;
}

int CQbmpPlayer::RequestIFrame() {
  MVP_LOG("player:%d, QBMP_ReqIFrame\n", GetId());
  return QBMP_ReqIFrame(Handle());
}

int CQbmpPlayer::SendTalkData(const uint8_t* data, int length) {
  // Talk data is dropped, with 0 as for success, until the device's answer to the talk start has
  // set the state to 2 in funCmdCallback.
  if (m_talkState != 2) return 0;
  return QBMP_SendQbmpTalkFrame(Handle(), 0, data, length, 0, 0, -1);
}

int CQbmpPlayer::GetProgress(int* duration, int* past, char text[32]) {
  int d = m_fileDuration, t = m_playedTime;
  // Fails only while both values are negative. Once one is known the call succeeds, and the other
  // may still come back negative. Each output may be null.
  if (d < 0 && t < 0) return -1;
  if (duration) *duration = d;
  if (past) *past = t;
  if (text) {
    std::lock_guard<std::mutex> g(m_progressLock);
    memcpy(text, m_dateTime, 31);
    text[31] = 0;
  }
  return 0;
}

void CQbmpPlayer::Run() {
  m_connectState = PLAYER_CONNECT_STATE_CONNECTING;
  if (QBMP_HANDLE old = Handle()) {
    MVP_LOG("player:%d, QBMP_Close\n", GetId());
    QBMP_Close(old);
    std::lock_guard<std::mutex> g(m_handleLock);
    m_handle = nullptr;
  }
  MVP_LOG("player:%d, QBMP_Connect\n", GetId());
  std::string pem = PublicKeyPem();
  // The library gets this player as its user pointer and hands it back in the static procs, so the
  // handle has to be closed before the player goes away. Run does that on its way out.
  QBMP_HANDLE h = QBMP_ConnectWithPublicKey(QBMP_ROLE_RECEIVER, m_address.c_str(), pem.c_str(),
                                            nullptr, this);
  m_cryptState = 1;
  if (!h) {
    m_connectState = PLAYER_CONNECT_STATE_FAILED;
    PushConnectEvent(PLAYER_CONNECT_STATE_FAILED);
    MVP_LOG("player:%d, QBMP_Connect failed\n", GetId());
    return;
  }
  {
    // Published before the callbacks are registered, so whatever a first event sets off on another
    // thread already finds the handle.
    std::lock_guard<std::mutex> g(m_handleLock);
    m_handle = h;
  }
  // The library holds what arrived since the connect (the connected event
  // first of all) and hands it over, in order, once these are registered.
  QBMP_RegisteCallback(h, &CQbmpPlayer::EventProc, &CQbmpPlayer::CmdProc, &CQbmpPlayer::DataProc);
  int64_t lastSecond = NowSeconds();
  while (running) {
    // A requested start waits here until the device reports playback ready, and is cleared so that
    // it is sent once.
    if (m_playOnce && m_playbackReady) {
      Play("1");
      m_playOnce = 0;
    }
    if (m_connectState == PLAYER_CONNECT_STATE_CONNECTED && m_talkCodec == 1 && m_talkState == 0) {
      // Set to 1 before the request goes out. The answer sets 2 on a library thread, and writing 1
      // afterwards could overwrite it and keep SendTalkData shut.
      m_talkState = 1;
      QBMP_SetTalkStart(h, nullptr, 0);
    }
    int64_t now = NowSeconds();
    // Counts changes of the clock's second, so the first count may come after far less than a full
    // second.
    if (now != lastSecond) {
      lastSecond = now;
      ++m_seconds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MVP_LOG("player:%d, QBMP_Close\n", GetId());
  {
    // Cleared before the close, so other threads get null from Handle() and not a handle being
    // closed. The lock is not held during the close itself.
    std::lock_guard<std::mutex> g(m_handleLock);
    m_handle = nullptr;
  }
  QBMP_Close(h);
}

void CQbmpPlayer::funcEventCallback(int code) {
  int id = GetId();
  // The order of the tests carries meaning: 9, 15, 17 and 18 have states of their own and must
  // come before the range 4 to 18, which takes the rest as broken. An unknown code changes nothing
  // but still pushes the current state again.
  if (code == 1) {
    m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
    {
      std::lock_guard<std::recursive_mutex> g(m_lock);
      m_keyFrames = 0;
    }
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_CONNECTED=QBMP_EVENT_TYPE_(%d)\n", id, code);
  } else if (code == 2 || code == 3) {
    m_connectState = PLAYER_CONNECT_STATE_FAILED;
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_FAILED=QBMP_EVENT_TYPE_(%d)\n", id, code);
  } else if (code == 9) {
    m_connectState = PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK;
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK=QBMP_EVENT_TYPE_(%d)\n", id,
            code);
  } else if (code == 15) {
    m_connectState = PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT;
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT=QBMP_EVENT_TYPE_(%d)\n", id,
            code);
  } else if (code == 17 || code == 18) {
    m_connectState = PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT;
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT=QBMP_EVENT_TYPE_(%d)\n", id,
            code);
  } else if (code >= 4 && code <= 18) {
    m_connectState = PLAYER_CONNECT_STATE_BROKEN;
    MVP_LOG("player:%d, PLAYER_CONNECT_STATE_BROKEN=QBMP_EVENT_TYPE_(%d)\n", id, code);
  } else {
    MVP_LOG("player:%d, Unknown event=QBMP_EVENT_TYPE_(%d)\n", id, code);
  }
  PushConnectEvent(m_connectState);
}

void CQbmpPlayer::funCmdCallback(int code, int a1, int a2, int a3, int a4, int a5, int a6) {
  // Each half is made unsigned before it is widened, or a negative low half would spread its sign
  // over the high one. Low -1 and high 0 give 4294967295.
  auto u64 = [](int lo, int hi) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
  };
  uint64_t dateTime = u64(a5, a6);
  MVP_LOG("player:%d, cmd_type=%d, cmd_value=%llu, duration=%d, cur_time=%d, "
          "cur_date_time=%llu\n",
          GetId(), code, static_cast<unsigned long long>(u64(a1, a2)), a3, a4,
          static_cast<unsigned long long>(dateTime));
  switch (code) {
    case QBMP_CMD_FILE_DURATION: m_fileDuration = a1; break;
    case QBMP_CMD_FILE_OVER:
      m_connectState = PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK;
      PushConnectEvent(PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK);
      break;
    case QBMP_CMD_PLAYBACK_READY: m_playbackReady = 1; break;
    case QBMP_CMD_PROGRESS: {
      m_playedTime = a4;
      // A zero time keeps the last known text, while the played time above is updated all the
      // same.
      if (dateTime == 0) break;
      char digits[32];
      snprintf(digits, sizeof digits, "%" PRIu64, dateTime);
      // Thirteen digits starting with 1 cover milliseconds from 2001 to 2033, so 1700000000000 is
      // cut to seconds and written as a date. A value such as 20240102030405 has fourteen digits
      // and is kept as it stands.
      if (strlen(digits) == 13 && digits[0] == '1')  // milliseconds since 1970
        Time2CompactString(static_cast<int64_t>(dateTime / 1000), digits);
      std::lock_guard<std::mutex> g(m_progressLock);
      snprintf(m_dateTime, sizeof m_dateTime, "%s", digits);
      break;
    }
    case QBMP_CMD_TALK_START_ANSWER: m_talkState = 2; break;
    default: break;
  }
}

void CQbmpPlayer::funDataCallback(int kind, const uint8_t* data, int length,
                                  const QbmpStreamMeta* meta) {
  // Key material is no media frame, so it goes on before any header work and without the scratch
  // buffer.
  if (kind == QBMP_DATA_KEY_MATERIAL) {
    DeliverFrame(this, STREAM_KIND_STREAM_KEY, data, length, nullptr);
    return;
  }
  if (meta) {
    StreamMeta m = StreamMetaOf(*meta);
    StreamHeaderFields f;
    HeaderFromMeta(GetId(), m, &f);
    // Done on the first stream information of a talk connection only. Capture is started to match
    // the device's audio codec, 2 giving capture type 1 and 3 giving 2, and setting m_talkCodec
    // then lets Run ask for the talk start.
    if (GetMode() == PLAYER_MODE_TALK && m_talkCodec == 0) {
      if (f.audio_codec == 2)
        CVoiceIntercom::Instance().StartCapture(1);
      else if (f.audio_codec == 3)
        CVoiceIntercom::Instance().StartCapture(2);
      else
        MVP_LOG("Not support, wAudioCodecID:%d\n", f.audio_codec);
      m_talkCodec = 1;
    }
    uint8_t header[kStreamHeaderSize];
    WriteStreamHeader(f, header);
    // Stored before the frame is delivered, so the header already describes the stream this frame
    // belongs to.
    SetStreamHeader(header);
  }
  DeliverFrame(this, kind, data, length, &m_scratch);
}

// Copied field by field into the facade's own type; both this player and the cloud stream shim use
// it for QBMP data.
StreamMeta StreamMetaOf(const QbmpStreamMeta& q) {
  StreamMeta m;
  m.video_codec = q.video_codec;
  m.audio_codec = q.audio_codec;
  m.width = q.width;
  m.height = q.height;
  m.channels = q.channels;
  m.sample_rate = q.sample_rate;
  m.bits = q.bits;
  m.fps = q.fps;
  return m;
}

// The three static procs turn the library's user pointer back into the player that Run passed at
// connect, and do nothing when it is null.
void CQbmpPlayer::EventProc(QBMP_HANDLE, int code, int, void* user) {
  if (user) static_cast<CQbmpPlayer*>(user)->funcEventCallback(code);
}

void CQbmpPlayer::CmdProc(QBMP_HANDLE, int code, int a1, int a2, int a3, int a4, int a5, int a6,
                          void* user) {
  if (user) static_cast<CQbmpPlayer*>(user)->funCmdCallback(code, a1, a2, a3, a4, a5, a6);
}

void CQbmpPlayer::DataProc(QBMP_HANDLE, int kind, const void* data, int length, uint32_t,
                           uint32_t, int, const QbmpStreamMeta* meta, void* user) {
  if (user)
    static_cast<CQbmpPlayer*>(user)->funDataCallback(kind, static_cast<const uint8_t*>(data),
                                                     length, meta);
}

}  // namespace mvp

#endif  // MVP_HAVE_QBMP_SDK
