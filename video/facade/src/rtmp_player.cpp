// Built only when qmc is part of the build.
#ifdef MVP_HAVE_QMC
#include "rtmp_player.h"
#include "vkos/vkos.h"

#include <string.h>

#include "facade_log.h"
#include "frame_convert.h"
#include "player_manager.h"

namespace mvp {

namespace {

std::mutex g_apiLock;
QmcApi g_api;

QmcApi Api() {
  std::lock_guard<std::mutex> g(g_apiLock);
  return g_api;
}

// G.711 at 8 kHz: one byte a sample, 8 bytes a millisecond.
constexpr int kG711BytesPerMs = 8;

// Reduces num/den until both fit the header's 16 bits, keeping the rate.
void FitRate(uint32_t num, uint32_t den, uint16_t* out_num, uint16_t* out_den) {
  while (num > 0xFFFF || den > 0xFFFF) {
    num = (num + 1) / 2;
    den = (den + 1) / 2;
  }
  if (num == 0 || den == 0) return;
  *out_num = static_cast<uint16_t>(num);
  *out_den = static_cast<uint16_t>(den);
}

}  // namespace

void HeaderFromQmcMetadata(int player, const QMC_Metadata_t& m, StreamHeaderFields* f) {
  *f = StreamHeaderFields();
  f->has_audio = 1;
  if (m.nVideoWidth != 0 && m.nVideoHeight != 0) {
    f->width = static_cast<uint16_t>(m.nVideoWidth & 0xFFFF);
    f->height = static_cast<uint16_t>(m.nVideoHeight & 0xFFFF);
  }
  // A rate with a zero (or negative) part is no rate: the default stays.
  if (m.nVideoFrameRateNum > 0 && m.nVideoFrameRateDen > 0)
    FitRate(static_cast<uint32_t>(m.nVideoFrameRateNum), static_cast<uint32_t>(m.nVideoFrameRateDen),
            &f->fps_num, &f->fps_den);
  if (m.nVideoCodecId == 1 || m.nVideoCodecId == 2)
    f->video_codec = static_cast<uint16_t>(m.nVideoCodecId);
  else
    MVP_LOG("[%s:%d], player:%d, not support this video type:%d\n", __FILE__, __LINE__, player,
            m.nVideoCodecId);
  if (m.nAudioDataType == QMC_DATATYPE_G711A) {
    f->audio_codec = 2;
  } else if (m.nAudioDataType == QMC_DATATYPE_G711U) {
    f->audio_codec = 3;
  } else {
    // Audio the engine cannot play must not keep it from showing the
    // picture: announce none.
    f->audio_codec = 0;
    f->has_audio = 0;
    MVP_LOG("[%s:%d], player:%d, not support this audio type, %d, use QBS_AUDIOCODECTYPE_PCM\n",
            __FILE__, __LINE__, player, m.nAudioDataType);
  }
  f->sample_rate = static_cast<uint16_t>(m.nAudioSampleRate & 0xFFFF);
  f->bits = static_cast<uint16_t>(m.nAudioSampleBits & 0xFFFF);
  f->channels = static_cast<uint16_t>(m.nAudioChannels & 0xFFFF);
}

CRtmpPlayer::CRtmpPlayer() = default;

CRtmpPlayer::~CRtmpPlayer() {
  QMC_HANDLE h = nullptr;
  {
    std::lock_guard<std::mutex> g(m_handleLock);
    h = m_handle;
    m_handle = nullptr;
  }
  if (h) Api().close(h);
}

void CRtmpPlayer::SetApi(const QmcApi& api) {
  std::lock_guard<std::mutex> g(g_apiLock);
  g_api = api;
}

int CRtmpPlayer::Init() {
  std::string configured = ConfiguredLogFolder();
  std::string folder = configured.empty() ? ModuleFolder() + "/rtmp_logs/" : configured + "/";
  vkos::makeLogFolder(folder);
  const QmcApi api = Api();
  api.enable_log(0, folder.c_str(), 0x100000);
  api.register_callback(&s_rtmp_event_proc, &s_rtmp_data_proc);
  return 0;
}

void CRtmpPlayer::Register() {
  CPlayerManager::Instance().SetPlayerClass(PLAYER_TYPE_RTMP,
                                            [] { return static_cast<CPlayer*>(new CRtmpPlayer()); });
}

TransportHooks CRtmpPlayer::Hooks() {
  TransportHooks h;
  h.init = [] {
    Register();
    return Init();
  };
  h.release = [] { Api().register_callback(nullptr, nullptr); };
  return h;
}

int CRtmpPlayer::Open(const char* address) {
  std::lock_guard<std::mutex> g(m_handleLock);
  if (m_handle) return -1;  // one connection per player; the first stays
  m_address = address ? address : "";
  SetMode(PLAYER_MODE_LIVE);
  QMC_HANDLE h = Api().connect(m_address.c_str(), 0, 0, this);
  // No handle: qmc logged why; the manager reports the unstarted player.
  if (!h) return 0;
  m_handle = h;
  return Start();
}

int CRtmpPlayer::Close() {
  Stop();
  QMC_HANDLE h = nullptr;
  {
    std::lock_guard<std::mutex> g(m_handleLock);
    h = m_handle;
    m_handle = nullptr;
  }
  // Waits for qmc's worker, so a callback in progress is done when it returns.
  if (h) Api().close(h);
  // `inThread` is left to the player's own thread, which ends at once.
  return 0;
}

void CRtmpPlayer::RtmpEventCallback(int type) {
  switch (type) {
    case QMC_EVENTTYPE_CONNECTED: m_connectState = PLAYER_CONNECT_STATE_CONNECTED; break;
    case QMC_EVENTTYPE_CONNECTFAILED: m_connectState = PLAYER_CONNECT_STATE_FAILED; break;
    case QMC_EVENTTYPE_DISCONNECTED: m_connectState = PLAYER_CONNECT_STATE_DISCONNECTED; break;
    case QMC_EVENTTYPE_EXCEPTION_DISCONNECTED: m_connectState = PLAYER_CONNECT_STATE_BROKEN; break;
    default: break;
  }
  PushConnectEvent(m_connectState);
}

void CRtmpPlayer::RtmpDataCallback(int type, const uint8_t* data, int length, int timestamp,
                                   int timestamp2) {
  if (!data || length <= 0) return;
  const uint64_t ts = static_cast<uint64_t>(static_cast<int64_t>(timestamp));
  const uint64_t ts2 = static_cast<uint64_t>(static_cast<int64_t>(timestamp2));
  switch (type) {
    case QMC_DATATYPE_METADATA: {
      if (length != static_cast<int>(sizeof(QMC_Metadata_t))) {
        MVP_LOG("[%s:%d], player:%d, metadata of %d bytes ignored (expected %d)\n", __FILE__,
                __LINE__, GetId(), length, static_cast<int>(sizeof(QMC_Metadata_t)));
        return;
      }
      QMC_Metadata_t meta;
      memcpy(&meta, data, sizeof meta);
      StreamHeaderFields f;
      HeaderFromQmcMetadata(GetId(), meta, &f);
      uint8_t header[kStreamHeaderSize];
      WriteStreamHeader(f, header);
      SetStreamHeader(header);
      return;
    }
    case QMC_DATATYPE_H264:
    case QMC_DATATYPE_H265:
      ProcFrameData(FRAME_OTHER, data, length, ts, ts2);
      return;
    case QMC_DATATYPE_G711A:
    case QMC_DATATYPE_G711U:
    case QMC_DATATYPE_AAC_META: {
      // 40 ms pieces; the rest goes on as a last, shorter piece, and each
      // piece is stamped with its own start so no sample has zero length.
      for (int off = 0; off < length; off += kAudioPieceBytes) {
        const int n = length - off < kAudioPieceBytes ? length - off : kAudioPieceBytes;
        const int64_t shift = off / kG711BytesPerMs;
        ProcFrameData(FRAME_AUDIO, data + off, n, ts + shift, ts2 + shift);
      }
      return;
    }
    case QMC_DATATYPE_AAC:
    case QMC_DATATYPE_AAC_CONFIG:
    case QMC_DATATYPE_AUDIO_9:
    case QMC_DATATYPE_CUSTOM:
      // Audio the engine cannot play (the header announced none), and
      // custom data, which is no frame.
      return;
    default:
      ProcFrameData(ListenerTypeOf(STREAM_KIND_VIDEO_KEY, data, length), data, length, ts, ts2);
      return;
  }
}

void CRtmpPlayer::s_rtmp_event_proc(QMC_HANDLE, void* user, int type, const char*) {
  if (user) static_cast<CRtmpPlayer*>(user)->RtmpEventCallback(type);
}

void CRtmpPlayer::s_rtmp_data_proc(QMC_HANDLE, void* user, int type, const void* data, int length,
                                   int timestamp, int timestamp2) {
  if (user)
    static_cast<CRtmpPlayer*>(user)->RtmpDataCallback(type, static_cast<const uint8_t*>(data),
                                                      length, timestamp, timestamp2);
}

}  // namespace mvp

#endif
