// Owns every player: hands out ids, makes the player that matches an address,
// registers it with the decoder bridge, forwards the id-based operations, and
// runs the manager thread (events to the callback, positions once a second,
// deferred deletion). Also carries the facade's set-up and release.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base_thread.h"
#include "event_json.h"
#include "player.h"

namespace mvp {

struct ManagerTimings {
  uint32_t deleteDelayMs = 30000;  // a closed player is destroyed after this
  uint32_t eventWindowMs = 5000;   // events of a stopped player still flow this long
  uint32_t passIntervalMs = 1000;  // positions and deletion run this often
  uint32_t releaseWaitMs = 5000;   // release waits at most this for threads
};

struct InnerProcs {
  void (*connect)(int player, int code) = nullptr;
  void (*intercom)(int player, int code) = nullptr;
  void (*video)(int player, int event) = nullptr;
  void (*record_dates)(int player, const char (*dates)[16], int count, int result) = nullptr;
  void (*records)(int player, const RecordFileInfo* list, int count, int result) = nullptr;
  void (*time_pos)(int player, const char* text) = nullptr;
  void (*file_pos)(int player, uint64_t duration, uint64_t past) = nullptr;
  void (*record)(int player, const PlayerRecordEvent& event) = nullptr;
};

// Makes the player object for a player type (1 MP4 ... 6 RTMP); null when
// that transport is not built in.
using PlayerFactory = std::function<CPlayer*(int type)>;

// The public key text sent to cameras (empty until the facade is set up).
std::string PublicKeyPem();

class CPlayerManager : public CBaseThread {
 public:
  static CPlayerManager& Instance();

  void Run() override;
  int Start() override;      // the facade's set-up, then the manager thread
  uint32_t Stop() override;  // the facade's release

  // Player type of an address: 2 qbmp, 3 rtsp, 5 velko, 6 rtmp, 1 an existing
  // file, 0 none of these.
  static int AddressType(const char* address);
  CPlayer* CreatePlayer(const char* address);
  int Create(const char* address);
  int Create(const std::string& device_id, const std::string& token,
             const std::vector<P2pNode>& nodes, int channel, int stream_type,
             const std::string& qbmp_url);
  int Create(const std::string& device_id, const std::string& token,
             const std::vector<P2pNode>& nodes, int channel, int stream_type,
             const std::string& begin, const std::string& end, int kind, RecordResultProc proc);
  int Create(const std::string& device_id, const std::string& token,
             const std::vector<P2pNode>& nodes, int channel, int stream_type,
             const std::string& file_name, TimePosProc proc);
  int CreateVoiceIntercom(const char* text, int channel);

  int Close(int id);
  int CloseVoiceIntercom(int id);
  int Show(int id, void* window, int left, int top, int right, int bottom);
  int Hide(int id);
  int Ratio(int id, int ratio);
  void* GetIOSView(int id);
  void SetAndroidEnv(int id, int env);
  int OpenSound(int id);
  int CloseSound(int id);
  int Play(int id, const char* speed);
  int Step(int id);
  int SkipTime(int id, const char* date_time);
  int Skip(int id, int position);
  int RequestIFrame(int id);
  int Snapshot(int id, int format, const char* path);
  int RecordStart(int id, const char* dir, const char* name);
  int RecordStop(int id);

  void SetInnerProcs(const InnerProcs& procs);
  // Each transport's player class registers how it is made (type 1 MP4 ...
  // 6 RTMP); a type with none is refused with a log line.
  void SetPlayerClass(int type, std::function<CPlayer*()> make);
  // Test seam: one factory for every type, in place of the registered
  // classes. Null restores them.
  void SetPlayerFactory(PlayerFactory factory);
  void SetTimings(const ManagerTimings& t);
  ManagerTimings Timings();

  std::shared_ptr<CPlayer> Find(int id);
  size_t PlayerCount();
  // Test hook: destroys every player at once (their threads must have left).
  void ClearForTest();

 private:
  CPlayerManager() = default;
  uint32_t NewId();
  CPlayer* MakePlayer(int type);
  int Register(CPlayer* raw, int id, bool decoder);
  void EventPass();
  void SecondPass();
  void DeliverRecordDates(int id, CPlayer* p);
  void DeliverRecords(int id, CPlayer* p);
  void Detach(CPlayer* p);

  uint32_t m_counter = 0;
  std::map<uint32_t, std::shared_ptr<CPlayer>> m_players;
  InnerProcs m_procs;
  PlayerFactory m_factory;
  std::map<int, std::function<CPlayer*()>> m_classes;
  ManagerTimings m_timings;
  bool m_initialised = false;
};

}  // namespace mvp
