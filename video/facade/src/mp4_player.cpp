#include "mp4_player.h"

#ifdef MVP_HAVE_QMP4PKG

#include <Qmp4pkg/Qmp4pkg.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "facade_log.h"
#include "player_manager.h"

namespace mvp {

namespace {

double SpeedFactor(int index) {
  switch (index) {
    case -5: return 0.03125;
    case -4: return 0.0625;
    case -3: return 0.125;
    case -2: return 0.25;
    case -1: return 0.5;
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    case 5: return 32;
    default: return 1;
  }
}

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string Word(const char* text, size_t cap) { return std::string(text, strnlen(text, cap)); }

}  // namespace

void CMp4Player::Register() {
  CPlayerManager::Instance().SetPlayerClass(PLAYER_TYPE_MP4,
                                            [] { return static_cast<CPlayer*>(new CMp4Player()); });
}

CMp4Player::CMp4Player() = default;

CMp4Player::~CMp4Player() { CloseMedia(); }

int CMp4Player::Open(const char* address) {
  m_connectState = PLAYER_CONNECT_STATE_CONNECTING;
  m_path = address ? address : "";
  SetMode(PLAYER_MODE_LIVE);
  return Start();
}

int CMp4Player::Close() {
  MVP_LOG("\n");
  Stop();
  Wake();
  return 0;
}

void CMp4Player::Wake() {
  std::lock_guard<std::mutex> g(m_wakeLock);
  ++m_wakeCount;
  m_wakeCond.notify_all();
}

bool CMp4Player::PaceWait(int ms) {
  if (ms <= 0) return true;
  std::unique_lock<std::mutex> g(m_wakeLock);
  uint64_t seen = m_wakeCount;
  return !m_wakeCond.wait_for(g, std::chrono::milliseconds(ms),
                              [&] { return m_wakeCount != seen || !running; });
}

int CMp4Player::Play(const char* speed) {
  static const struct {
    const char* text;
    int pause, index, keyOnly;
  } kSpeeds[] = {{"0", 1, -100, 0},  {"1/32", 0, -5, 0}, {"1/16", 0, -4, 0}, {"1/8", 0, -3, 0},
                 {"1/4", 0, -2, 0},  {"1/2", 0, -1, 0},  {"1", 0, 0, 0},     {"2", 0, 1, 0},
                 {"4", 0, 2, 1},     {"8", 0, 3, 1},     {"16", 0, 4, 1},    {"32", 0, 5, 1}};
  for (const auto& s : kSpeeds) {
    if (!speed || strcmp(speed, s.text) != 0) continue;
    m_keyOnly = s.keyOnly;
    m_pauseMode = s.pause;
    if (s.index != -100) m_speedIndex = s.index;
    Wake();
    return 0;
  }
  MVP_LOG("player:%d, speed:%s, not support\n", GetId(), speed ? speed : "(null)");
  return 0;
}

int CMp4Player::Step() {
  MVP_LOG("player:%d\n", GetId());
  m_pauseMode = 1;
  Wake();
  return 0;
}

int CMp4Player::Skip(int position) {
  MVP_LOG("player:%d, start_pos:%d\n", GetId(), position);
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // A file without video frames (or none open yet) has nothing to seek in.
  if (m_media.videoFrames == 0 || !(m_media.fps > 0)) return 0;
  int64_t video = static_cast<int64_t>((position / 1000) * m_media.fps);
  if (video < 1) video = 1;
  if (video > static_cast<int64_t>(m_media.videoFrames) + 1) video = m_media.videoFrames + 1;
  int64_t audio = static_cast<int64_t>(static_cast<double>(video) / m_media.videoFrames *
                                       m_media.audioFrames);
  if (audio < 1) audio = 1;
  m_videoCounter = static_cast<int>(video);
  m_audioCounter = static_cast<int>(audio);
  m_waitKey = 1;
  Wake();
  return 0;
}

int CMp4Player::RequestIFrame() {
  MVP_LOG("player:%d\n", GetId());
  m_waitKey = 1;
  Wake();
  return 0;
}

int CMp4Player::GetProgress(int* duration, int* past, char*) {
  std::lock_guard<std::mutex> g(m_queueLock);
  if (!m_open || !(m_media.fps > 0)) return -1;
  if (duration) *duration = static_cast<int>(m_media.videoFrames * 1000.0 / m_media.fps);
  if (past) *past = m_position;
  return 0;
}

double CMp4Player::PaceRate() const { return m_media.fps > 0 ? m_media.fps : 25.0; }

void CMp4Player::HeaderRate(double fps, double speed, uint16_t* num, uint16_t* den) {
  double n = fps * 100.0 * speed;
  int d = 100;
  // The header's words are 16 bits: scale both down rather than wrap.
  while (n > 65535.0 && d > 1) {
    n /= 10.0;
    d /= 10;
  }
  if (n > 65535.0) n = 65535.0;
  if (n < 0) n = 0;
  *num = static_cast<uint16_t>(n);
  *den = static_cast<uint16_t>(d);
}

bool CMp4Player::OpenMedia(const char* path) {
  int32_t check[2] = {0, 0};
  if (QP_CheckFile(path, check) == 0) {
    MVP_LOG("player:%d, QP_CheckFile failed\n", GetId());
    return false;
  }
  m_normal = check[0];
  Media m;
  if (m_normal) {
    QpUnpkgInfo info{};
    m_unpkg = QP_OpenUnpkg(path, &info, 0);
    if (!m_unpkg) return false;
    m.videoType = Word(info.videoType, sizeof info.videoType);
    m.audioType = Word(info.audioType, sizeof info.audioType);
    m.width = info.width;
    m.height = info.height;
    m.videoFrames = info.videoFrames;
    m.audioFrames = info.audioFrames;
    m.fps = info.fps;
  } else {
    // x.mp4 is read through x.qdx.
    std::string index = path;
    if (index.size() >= 3) index.replace(index.size() - 3, 3, "qdx");
    QpFileInfo info{};
    m_index = QP_OpenFile(path, 0, index.c_str(), &info, 0);
    if (!m_index) return false;
    m.videoType = Word(info.videoType, sizeof info.videoType);
    m.audioType = Word(info.audioType, sizeof info.audioType);
    m.width = info.width;
    m.height = info.height;
    m.videoFrames = info.hasVideo ? info.videoFrames : 0;
    m.audioFrames = info.hasAudio ? info.audioFrames : 0;
    m.fps = info.fps;
  }
  if (!(m.fps >= 0) || m.fps > 1e6) m.fps = 0;  // a rate no file has: treated as none
  std::lock_guard<std::recursive_mutex> g(m_lock);
  std::lock_guard<std::mutex> q(m_queueLock);
  m_media = m;
  // Only G.711 is handed to the engine as G.711; any other track would
  // play as noise, so the file then plays silent.
  m_audioUsable = m.audioFrames > 0 && (m.audioType == "alaw" || m.audioType == "ulaw");
  if (m.audioFrames > 0 && !m_audioUsable)
    MVP_LOG("player:%d, audio %s not played\n", GetId(), m.audioType.c_str());
  m_open = 1;
  return true;
}

void CMp4Player::CloseMedia() {
  if (m_unpkg || m_index) MVP_LOG("player:%d, MP4_Close\n", GetId());
  QP_CloseUnpkg(m_unpkg);
  QP_CloseFile(m_index);
  m_unpkg = nullptr;
  m_index = nullptr;
  m_open = 0;
}

int CMp4Player::ReadFrame(int track, int number, const uint8_t** data, int* size, bool* key) {
  QpReadRequest req{};
  req.type = track;
  req.frame = number;
  int r = m_normal ? QP_UnpkgOneFrame(m_unpkg, &req) : QP_ReadFile(m_index, &req);
  if (r == 1 && (!req.data || req.size <= 0)) r = 0;  // nothing to hand on
  *data = req.data;
  *size = req.size;
  *key = req.kind == QP_KIND_KEY;
  return r;
}

void CMp4Player::AnnounceHeader(double speed) {
  StreamHeaderFields f;
  f.width = static_cast<uint16_t>(m_media.width);
  f.height = static_cast<uint16_t>(m_media.height);
  HeaderRate(m_media.fps, speed, &f.fps_num, &f.fps_den);
  f.has_audio = m_audioUsable ? 1 : 0;
  f.video_codec = (m_media.videoType == "hev1" || m_media.videoType == "hvc1") ? 2 : 1;
  f.audio_codec = m_media.audioType == "alaw" ? 2 : 3;
  f.sample_rate = 8000;
  f.channels = 1;
  f.bits = 16;
  uint8_t h[kStreamHeaderSize];
  WriteStreamHeader(f, h);
  for (int i = 0; i < 4; ++i) h[kShFrameCount + i] = static_cast<uint8_t>(m_media.videoFrames >> (8 * i));
  SetStreamHeader(h);
}

void CMp4Player::Run() {
  int id = GetId();
  std::string path = m_path.substr(0, 2047);
  double speed = 1.0;
  int seenSpeed = 0;
  uint32_t last = 0;
  CloseMedia();
  MVP_LOG("player:%d, MP4_Open\n", id);
  if (!OpenMedia(path.c_str())) {
    CloseMedia();
    m_connectState = PLAYER_CONNECT_STATE_FAILED;
    PushConnectEvent(PLAYER_CONNECT_STATE_FAILED);
    MVP_LOG("player:%d, MP4_PLAYER_END\n", id);
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_keyFrames = 0;
  }
  m_connectState = PLAYER_CONNECT_STATE_CONNECTED;
  PushConnectEvent(PLAYER_CONNECT_STATE_CONNECTED);
  const int64_t videoFrames = m_media.videoFrames;
  const int64_t audioFrames = m_audioUsable ? m_media.audioFrames : 0;
  int64_t second = NowSeconds();
  while (running) {
    if (m_pauseMode == 2) {
      SleepMs(1);
      int64_t now = NowSeconds();
      if (now != second) {
        second = now;
        MVP_LOG("player:%d, pauseMode:%d\n", id, m_pauseMode.load());
      }
      continue;
    }
    int index = m_speedIndex;
    if (index != seenSpeed) {
      seenSpeed = index;
      m_waitKey = 1;
      speed = SpeedFactor(index);
    }
    int track, number;
    int64_t videoProgress = 0, audioProgress = 0;
    {
      std::lock_guard<std::recursive_mutex> g(m_lock);
      if (audioFrames > 0) {
        audioProgress = m_audioCounter * 10000 / audioFrames;
        if (audioProgress < 1) audioProgress = 1;
      }
      // A file without video frames reads its sound as if the video were done.
      videoProgress = videoFrames > 0 ? m_videoCounter * 10000 / videoFrames : 10001;
      if (audioProgress != 0 && audioProgress <= videoProgress) {
        track = QP_FRAME_AUDIO;
        number = m_audioCounter++;
      } else {
        track = QP_FRAME_VIDEO;
        number = m_videoCounter++;
        m_position = static_cast<int>(m_videoCounter * 1000.0 / PaceRate());
      }
    }
    const uint8_t* data = nullptr;
    int size = 0;
    bool key = false;
    int r = ReadFrame(track, number, &data, &size, &key);
    if (r != 1) {
      MVP_LOG("videoProgress=%d, audioProgress=%d, avUnpkt.iSampleId=%d, avUnpkt.iType=%d, "
              "QP_UnpkgOneFrame or QP_ReadFile failed, m_mp4Check.bNormal=%d, ret=%d\n",
              static_cast<int>(videoProgress), static_cast<int>(audioProgress), number, track,
              m_normal, r);
      bool end;
      {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        end = m_videoCounter > videoFrames && m_audioCounter >= audioFrames;
      }
      if (end) {
        m_connectState = PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK;
        PushConnectEvent(PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK);
        MVP_LOG("player:%d, End of file, break\n", id);
        break;
      }
      MVP_LOG("player:%d, Not end of file, continue\n", id);
      SleepMs(1);
      continue;
    }
    bool video = track == QP_FRAME_VIDEO;
    if (m_waitKey) {
      if (!(video && key)) continue;
      m_waitKey = 0;
      m_needHeader = 1;
    }
    if (m_needHeader) {
      AnnounceHeader(speed);
      m_needHeader = 0;
    }
    if (!video)
      ProcFrameData(FRAME_AUDIO, data, size, 0, 0);
    else if (key)
      ProcFrameData(FRAME_KEY, data, size, 0, 0);
    else if (!m_keyOnly)
      ProcFrameData(FRAME_OTHER, data, size, 0, 0);
    if (video) {
      uint32_t now = GetTickMs();
      int32_t behind = static_cast<int32_t>(now - last);
      if (last != 0 && behind >= 0 && behind <= 1000) {
        int interval = static_cast<int>(1000.0 / (PaceRate() * speed));
        // A speed change, seek, pause or close cuts the wait short: the
        // next frame goes out at once and the schedule starts again there.
        if (PaceWait(static_cast<int>(last + interval - now)))
          last += interval;
        else
          last = GetTickMs();
      } else {
        last = now;
      }
      if (m_pauseMode == 1) m_pauseMode = 2;
    }
    int64_t now = NowSeconds();
    if (now != second) {
      second = now;
      ++m_seconds;
    }
    // Sound is read only as far as the paced video, so it needs no sleep of
    // its own; one per piece would hold back files that store G.711 a
    // sample at a time (8000 reads a second).
    if (video) SleepMs(1);
  }
  MVP_LOG("player:%d, MP4_PLAYER_END\n", id);
  CloseMedia();
}

namespace {
struct RegisterMp4Player {
  RegisterMp4Player() { CMp4Player::Register(); }
} g_register;
}  // namespace

}  // namespace mvp

#endif  // MVP_HAVE_QMP4PKG
