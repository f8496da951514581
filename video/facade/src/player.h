// Base of every player: identity, event queues for the manager, the stream
// header, the frame listeners, and the frame fan-out (ProcFrameData).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base_thread.h"
#include "rsa_verify.h"
#include "stream_header.h"

namespace mvp {

class CPlayer;

enum PlayerConnectState {
  PLAYER_CONNECT_STATE_CONNECTING = 1,
  PLAYER_CONNECT_STATE_FAILED = 2,
  PLAYER_CONNECT_STATE_CONNECTED = 3,
  PLAYER_CONNECT_STATE_BROKEN_OVER_DEVICE_LIMIT = 4,
  PLAYER_CONNECT_STATE_BROKEN_DATA_TIMEOUT = 5,
  PLAYER_CONNECT_STATE_BROKEN = 6,
  PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK = 7,
  PLAYER_CONNECT_STATE_DISCONNECTED = 8,
};

enum PlayerType {
  PLAYER_TYPE_MP4 = 1,
  PLAYER_TYPE_QBMP = 2,
  PLAYER_TYPE_RTSP = 3,
  PLAYER_TYPE_CLOUD = 4,
  PLAYER_TYPE_VELKO = 5,
  PLAYER_TYPE_RTMP = 6,
};

enum PlayerMode {
  PLAYER_MODE_LIVE = 0,
  PLAYER_MODE_RECORD_LIST = 1,
  PLAYER_MODE_PLAYBACK = 2,
  PLAYER_MODE_RECORD_DATES = 3,
  PLAYER_MODE_TALK = 4,
};

// Frame types of the listener stream.
enum : int { FRAME_HEADER = 0, FRAME_KEY = 1, FRAME_OTHER = 3, FRAME_AUDIO = 4 };

typedef void (*PlayerFrameListener)(void* user, CPlayer* player, int type, const uint8_t* data,
                                    int size, uint64_t dts, uint64_t pts);

struct PlayerRecordEvent {
  int result = 0;
  int kind = 0;
  char time[292] = {0};
  char file_name[616] = {0};
};

struct PlayerResult {
  int kind = 0;
  int result = 0;
};

struct P2pNode {
  std::vector<std::string> addr;
  int udp_port = 0;
  int tcp_port = 0;
  int node_type = 0;
  int addr_type = 0;
};

// One recording as a cloud record query lists it.
struct CloudRecordEntry {
  std::string begin_time;
  int64_t duration_ms = 0;
  std::string file_name;
  uint32_t file_size = 0;
  char type = 0;  // 'A', 'M', 'N', 'T'
};

typedef void (*RecordResultProc)(int player, const void* list, int count, int result);
typedef void (*TimePosProc)(int player, const char* time_text);

class CPlayer : public CBaseThread {
 public:
  CPlayer();
  ~CPlayer() override;

  void Run() override = 0;

  virtual int PlayRecord(const std::string& device_id, const std::string& token,
                         const std::vector<P2pNode>& nodes, int channel, int stream_type,
                         const std::string& file_name, TimePosProc proc);
  virtual int QueryRecords(const std::string& device_id, const std::string& token,
                           const std::vector<P2pNode>& nodes, int channel, int stream_type,
                           const std::string& begin, const std::string& end, int kind,
                           RecordResultProc proc);
  virtual int OpenP2p(const std::string& device_id, const std::string& token,
                      const std::vector<P2pNode>& nodes, int channel, int stream_type,
                      const std::string& qbmp_url);
  virtual int Open(const char* address) = 0;
  virtual int Close() = 0;
  virtual int Play(const char* speed) = 0;
  virtual int Step() = 0;
  virtual int SkipTime(const char* date_time);
  virtual int Skip(int position) = 0;
  virtual int VoiceIntercomStart(const char* address, int channel);
  virtual int VoiceIntercomStop();
  virtual int SendTalkData(const uint8_t* data, int length);
  virtual int RequestIFrame();
  virtual bool IsHeaderValid(const uint8_t* header);
  virtual void SetStreamHeader(const uint8_t header[kStreamHeaderSize]);
  virtual void ProcFrameData(int type, const uint8_t* data, int size, uint64_t unused,
                             uint64_t timestamp);
  virtual void GetStreamHeader(uint8_t out[kStreamHeaderSize]);
  virtual int GetVideoSize(void* out);
  virtual int GetConnectState();
  virtual int PopConnectEvent();
  virtual int PushConnectEvent(int state);
  virtual int GetVideoState();
  virtual int PopVideoEvent();
  // 0 with the position, -1 when none is known.
  virtual int GetProgress(int* duration, int* past, char text[32]) = 0;
  virtual void PushResult(const PlayerResult& r);
  virtual int PopResult(PlayerResult* out);
  virtual void PushRecordEvent(const PlayerRecordEvent& e);
  virtual int PopRecordEvent(PlayerRecordEvent* out);

  // Results of a cloud record query, read by the manager once the query's
  // thread has finished (filled by the cloud player).
  virtual int GetQueryResult() { return -1; }
  virtual std::vector<std::string> GetRecordDates() { return {}; }
  virtual std::vector<CloudRecordEntry> GetRecordEntries() { return {}; }

  void SetId(int id) { m_id = id; }
  int GetId() const { return m_id; }
  void SetType(int type) { m_type = type; }
  int GetType() const { return m_type; }
  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }

  void AddListener(void* user, PlayerFrameListener fn);
  void RemoveListener(void* user);

  // Stream-key handling shared by the stream players: with a message,
  // decrypt it into the key text and read the settings; without, clear them.
  void ReceiveStreamKey(const uint8_t* message, int length);
  // Decrypts the head of a frame in place when a key was received.
  void DecryptFrame(uint8_t* data, int size, int kind_length_selector);
  // True once a stream key with encryption on was received, so frames must
  // be copied and decrypted before they go on.
  bool DecryptActive();

 protected:
  std::string m_address;
  std::atomic<int> m_id{0};
  std::atomic<int> m_type{0};
  std::atomic<int> m_mode{0};
  std::atomic<int> m_connectState{0};
  std::atomic<int> m_videoState{0};

  std::mutex m_queueLock;
  std::deque<int> m_connectEvents;
  std::deque<int> m_videoEvents;
  std::deque<PlayerResult> m_results;
  std::deque<PlayerRecordEvent> m_recordEvents;

  std::map<void*, PlayerFrameListener> m_listeners;  // guarded by m_lock

  uint8_t m_header[kStreamHeaderSize];
  std::atomic<int> m_headerSet{0};
  uint8_t m_lastHeader[kStreamHeaderSize];
  uint64_t m_firstVideoTs = 0;
  uint64_t m_lastVideoTs = 0;
  int m_keyFrames = 0;
  bool m_resync = false;

  char m_streamKey[512] = {0};
  std::mutex m_cryptLock;
  MediaDecryptSettings m_decrypt;
  bool m_decryptValid = false;
  std::atomic<int> m_cryptState{0};
  std::atomic<int> m_playbackReady{0};

  void PushVideoEvent(int e);
};

}  // namespace mvp
