/*
 * Common half of a stream player: it takes frames from a subclass, announces the stream header and
 * passes each frame to the registered listeners, while connect, video, result and record events
 * wait in queues until a poller pops them. ProcFrameData is the centre and holds m_lock during the
 * listener calls, so those calls are serialised. The queues have m_queueLock and the key settings
 * m_cryptLock, so polling or a key message does not wait for a slow listener. A header given to
 * SetStreamHeader reaches listeners with the next key frame.
 */
#include "player.h"

#include <string.h>

#include "decoder.h"
#include "facade_log.h"

namespace mvp {

// m_header starts from the default fields while m_lastHeader is all zeros, so GetStreamHeader
// yields zeros until a key frame has announced a header.
CPlayer::CPlayer() {
  StreamHeaderFields defaults;
  WriteStreamHeader(defaults, m_header);
  memset(m_lastHeader, 0, sizeof m_lastHeader);
}

CPlayer::~CPlayer() = default;

// The base versions of the optional operations do nothing and return 0. Callers therefore see
// success, not "unsupported", from a player type that does not override them.
int CPlayer::PlayRecord(const std::string&, const std::string&, const std::vector<P2pNode>&, int,
                        int, const std::string&, TimePosProc) {
  return 0;
}
int CPlayer::QueryRecords(const std::string&, const std::string&, const std::vector<P2pNode>&, int,
                          int, const std::string&, const std::string&, int, RecordResultProc) {
  return 0;
}
int CPlayer::OpenP2p(const std::string&, const std::string&, const std::vector<P2pNode>&, int, int,
                     const std::string&) {
  return 0;
}
int CPlayer::SkipTime(const char*) { return 0; }
int CPlayer::VoiceIntercomStart(const char*, int) { return 0; }
int CPlayer::VoiceIntercomStop() { return 0; }
int CPlayer::SendTalkData(const uint8_t*, int) { return 0; }
int CPlayer::RequestIFrame() { return 0; }

bool CPlayer::IsHeaderValid(const uint8_t* header) { return StreamHeaderValid(header); }

// Stores the pending header only. ProcFrameData compares it with m_lastHeader at the next key
// frame and announces it then.
void CPlayer::SetStreamHeader(const uint8_t header[kStreamHeaderSize]) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  memcpy(m_header, header, kStreamHeaderSize);
  m_headerSet = 1;
}

// Returns the header last announced to listeners, which can be older than the one SetStreamHeader
// stored.
void CPlayer::GetStreamHeader(uint8_t out[kStreamHeaderSize]) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  memcpy(out, m_lastHeader, kStreamHeaderSize);
}

int CPlayer::GetVideoSize(void*) { return -1; }
int CPlayer::GetConnectState() { return m_connectState; }
int CPlayer::GetVideoState() { return m_videoState; }

// Queues the state without touching m_connectState, so a subclass has to set both when it wants
// GetConnectState to agree.
int CPlayer::PushConnectEvent(int state) {
  std::lock_guard<std::mutex> g(m_queueLock);
  m_connectEvents.push_back(state);
  return 0;
}

// Oldest first. -1 stands for an empty queue, so it must not be used as a state.
int CPlayer::PopConnectEvent() {
  std::lock_guard<std::mutex> g(m_queueLock);
  if (m_connectEvents.empty()) return -1;
  int v = m_connectEvents.front();
  m_connectEvents.pop_front();
  return v;
}

void CPlayer::PushVideoEvent(int e) {
  std::lock_guard<std::mutex> g(m_queueLock);
  m_videoEvents.push_back(e);
}

int CPlayer::PopVideoEvent() {
  std::lock_guard<std::mutex> g(m_queueLock);
  if (m_videoEvents.empty()) return -1;
  int v = m_videoEvents.front();
  m_videoEvents.pop_front();
  return v;
}

void CPlayer::PushResult(const PlayerResult& r) {
  std::lock_guard<std::mutex> g(m_queueLock);
  m_results.push_back(r);
}

// A null out still removes the oldest entry; the manager's EventPass drains the queue that way.
int CPlayer::PopResult(PlayerResult* out) {
  std::lock_guard<std::mutex> g(m_queueLock);
  if (m_results.empty()) return -1;
  if (out) *out = m_results.front();
  m_results.pop_front();
  return 0;
}

void CPlayer::PushRecordEvent(const PlayerRecordEvent& e) {
  std::lock_guard<std::mutex> g(m_queueLock);
  m_recordEvents.push_back(e);
}

int CPlayer::PopRecordEvent(PlayerRecordEvent* out) {
  std::lock_guard<std::mutex> g(m_queueLock);
  if (m_recordEvents.empty()) return -1;
  if (out) *out = m_recordEvents.front();
  m_recordEvents.pop_front();
  return 0;
}

// The first callback registered for a user stays; adding the same user again is ignored. The
// resync flag makes the next key frame repeat the header even if it is unchanged, since the
// newcomer has not had it.
void CPlayer::AddListener(void* user, PlayerFrameListener fn) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_listeners.count(user)) return;
  m_listeners[user] = fn;
  m_resync = true;
}

void CPlayer::RemoveListener(void* user) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_listeners.erase(user);
}

void CPlayer::ProcFrameData(int type, const uint8_t* data, int size, uint64_t,
                            uint64_t timestamp) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (type == FRAME_KEY || type == FRAME_OTHER) {
    if (m_firstVideoTs == 0) m_firstVideoTs = timestamp;
    // The backward test comes first because the subtraction is unsigned. With a last value of
    // 100000, 90000 resyncs as a step back, 160000 passes, and 160001 resyncs as a jump of 60001.
    if (timestamp < m_lastVideoTs || timestamp - m_lastVideoTs > 60000) m_resync = true;
    m_lastVideoTs = timestamp;
  }
  // Reads bytes beyond a short or null frame as 0, so the log lines can print six of them for a
  // frame of any size.
  auto byte = [&](int i) { return (data && size > i) ? data[i] : 0; };
  if (type == FRAME_KEY) {
    ++m_keyFrames;
    if (m_keyFrames == 1)
      MVP_LOG("player:%d, first_I_frame, frameType=%d, %.2x, %.2x, %.2x, %.2x, %.2x, %.2x, "
              "frameSize=%d, pts=%llu\n",
              GetId(), 1, byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), size,
              static_cast<unsigned long long>(timestamp));
    // The header goes out ahead of the key frame, when its bytes changed or a resync is due. While
    // m_header is invalid, m_resync stays set and the announcement waits for a later key frame.
    if (IsHeaderValid(m_header) &&
        (memcmp(m_header, m_lastHeader, kStreamHeaderSize) != 0 || m_resync)) {
      memcpy(m_lastHeader, m_header, kStreamHeaderSize);
      for (auto& l : m_listeners) l.second(l.first, this, FRAME_HEADER, m_lastHeader,
                                           kStreamHeaderSize, 0, 0);
      m_resync = false;
      StreamHeaderFields f;
      ReadStreamHeader(m_lastHeader, &f);
      char vb[24], ab[24];
      MVP_LOG("player:%d, videoCodec:%s %dx%d %.2ffps, audioCodec:%s %dch %dbit %dhz\n", GetId(),
              VideoCodecWord(f.video_codec, vb), f.width, f.height,
              static_cast<double>(f.fps_num) / f.fps_den, AudioCodecWord(f.audio_codec, ab),
              f.channels, f.bits, f.sample_rate);
    }
    // Until the state is 3, each key frame sets it to 1 again and queues another event, so a
    // refused stream (2) gets a new chance with the next key frame.
    if (m_videoState != 3) {
      m_videoState = 1;
      PushVideoEvent(1);
    }
    bool open = false;
    int refused = 0;
    CDecoder::Instance().Status(this, &open, &refused);
    if (refused > 0) {
      m_videoState = 2;
      PushVideoEvent(2);
    }
    MVP_LOG("player:%d, i_frame_index:%d, frameType=%d, %.2x, %.2x, %.2x, %.2x, %.2x, %.2x, "
            "frameSize=%d, pts=%llu\n",
            GetId(), m_keyFrames, type, byte(0), byte(1), byte(2), byte(3), byte(4), byte(5),
            size, static_cast<unsigned long long>(timestamp));
  }
  for (auto& l : m_listeners) l.second(l.first, this, type, data, size, timestamp, timestamp);
  // Tested after the fan-out, so a stream opened while the listeners handled this frame is
  // reported with the same frame. It needs state 1, so 3 is queued once per opening.
  if (m_videoState == 1 && CDecoder::Instance().IsStreamOpen(this)) {
    m_videoState = 3;
    PushVideoEvent(3);
  }
}

// Settings are parsed into a copy, so a text that fails to parse leaves the previous ones in
// force. m_cryptState becomes 2 on every path, also when the message is empty and the settings are
// cleared; m_decryptValid tells the cases apart.
void CPlayer::ReceiveStreamKey(const uint8_t* message, int length) {
  std::lock_guard<std::mutex> g(m_cryptLock);
  if (message && length > 0) {
    uint8_t plain[512];
    // One byte is held back for the terminator: at most 511 bytes of text plus the 0 fill
    // m_streamKey exactly.
    int cap = static_cast<int>(sizeof plain) - 1;
    if (RsaPrivateDecrypt(message, length, plain, &cap) == 0) {
      memcpy(m_streamKey, plain, cap);
      m_streamKey[cap] = 0;
    }
    MediaDecryptSettings s = m_decrypt;
    if (ParseDecryptConfig(m_streamKey, &s) == 0) {
      m_decrypt = s;
      m_decryptValid = true;
    }
  } else {
    m_decrypt = MediaDecryptSettings();
    m_decryptValid = false;
  }
  m_cryptState = 2;
  MVP_LOG("player:%d, receive MVRT_CRYPT_PW, len:%d\n", GetId(), length);
}

bool CPlayer::DecryptActive() {
  if (m_cryptState != 2) return false;
  std::lock_guard<std::mutex> g(m_cryptLock);
  return m_decryptValid && m_decrypt.encrypt_enable != 0;
}

// Copies the settings under the lock and decrypts after releasing it, so a new key can arrive
// meanwhile without mixing into this frame. Any type other than key or audio uses pframe_len.
void CPlayer::DecryptFrame(uint8_t* data, int size, int frame_type) {
  if (m_cryptState != 2) return;
  MediaDecryptSettings s;
  {
    std::lock_guard<std::mutex> g(m_cryptLock);
    if (!m_decryptValid || m_decrypt.encrypt_enable == 0) return;
    s = m_decrypt;
  }
  int len = frame_type == FRAME_KEY ? s.iframe_len
            : frame_type == FRAME_AUDIO ? s.aframe_len
                                        : s.pframe_len;
  DecryptFrameHead(data, size, data, s.key, s.iv, len);
}

}  // namespace mvp
