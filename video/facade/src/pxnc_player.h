// Player of cameras reached through the cloud connection library (player
// type 4), made from a p2p_info text. One player does one job, its mode:
// 0 live stream (through the cloud stream shim, which may move it to QBMP),
// 1 list of recordings, 2 playback of a recording, 3 days with recordings,
// 4 talk-back. Its thread connects and opens; the library's procedures run
// on the library's threads and find their player by connection id.
#pragma once

#include <pxnclient/pxn_client.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "player.h"

namespace mvp {

class CPxncPlayer : public CPlayer {
 public:
  CPxncPlayer();
  ~CPxncPlayer() override;

  // Library set-up during the facade's initialisation (0, or -1 when the
  // sockets cannot start); the release and reset of the facade.
  static int Init();
  static void Release();
  static void Reset();
  // Fills the facade's cloud hooks and makes the manager create this class
  // for cloud descriptions.
  static void Register();

  void Run() override;
  int Open(const char* address) override;
  int OpenP2p(const std::string& device_id, const std::string& token,
              const std::vector<P2pNode>& nodes, int channel, int stream_type,
              const std::string& qbmp_url) override;
  int QueryRecords(const std::string& device_id, const std::string& token,
                   const std::vector<P2pNode>& nodes, int channel, int stream_type,
                   const std::string& begin, const std::string& end, int kind,
                   RecordResultProc proc) override;
  int PlayRecord(const std::string& device_id, const std::string& token,
                 const std::vector<P2pNode>& nodes, int channel, int stream_type,
                 const std::string& start, TimePosProc proc) override;
  int VoiceIntercomStart(const char* p2p_info, int channel) override;
  int VoiceIntercomStop() override;
  int Close() override;
  int Play(const char* speed) override;
  int Step() override;
  int SkipTime(const char* date_time) override;
  int Skip(int position) override;
  int RequestIFrame() override;
  int SendTalkData(const uint8_t* data, int length) override;
  int GetProgress(int* duration, int* past, char text[32]) override;
  int GetQueryResult() override { return m_queryResult; }
  std::vector<std::string> GetRecordDates() override;
  std::vector<CloudRecordEntry> GetRecordEntries() override;

  void funcConnectEventCallback(int type, int code, const char* text);
  void funcStreamEventCallback(int type, int code);
  void funcVodEvent(int type, int code);
  void funcChatEventProc(int type, int code, const pxnc_audio_param_t* audio);
  void funcCmdNotifyProc(int command, const uint8_t* data, int length);
  void funcStreamFrameCallback(int frame_type, void* record);
  void funcChatData(const uint8_t* data, int length, uint64_t timestamp);

  static void s_pxn_connnect_event_proc(int conn, int type, int reserved, int code,
                                        const char* text);
  static void s_pxnc_streamex_event_proc(int conn, int stream, int type, int code,
                                         const char* text);
  static void s_pxnc_vod_event_proc(int conn, int vod, int type, int code);
  static void s_pxn_cmd_notify_proc(int conn, int command, const uint8_t* data, int length);
  static void s_pxnc_chat_event_proc(int conn, int chat, int type, int code,
                                     const pxnc_audio_param_t* audio);
  static void s_pxnc_frame_proc(int conn, int reserved, int frame_type, void* record);
  static void s_pxnc_streamex_frame_proc(int conn, int stream, int frame_type, void* record);
  static void s_pxnc_chat_data_proc(int conn, int reserved, const uint8_t* data, int length,
                                    uint32_t ts_low, uint32_t ts_high);

  int ConnId() const { return m_conn; }
  int StreamId() const { return m_streamId; }
  int TalkState() const { return m_talkState; }

  // How long Step plays before it pauses again.
  static constexpr int kStepMs = 40;

 private:
  void Copy(const std::string& device_id, const std::string& token,
            const std::vector<P2pNode>& nodes, int channel, int stream_type);
  void SetState(int state);  // sets and pushes when it changed
  void Leave(int state);     // pushes a failure and ends the loop
  void QueryDays();
  void QueryFiles();

  std::string m_deviceId, m_token, m_qbmpUrl;
  std::vector<P2pNode> m_nodes;
  int m_channel = 0, m_streamType = 0;
  std::string m_begin, m_end, m_start;
  RecordResultProc m_daysProc = nullptr, m_filesProc = nullptr;
  TimePosProc m_timeProc = nullptr;

  std::atomic<int> m_conn{-1};
  std::atomic<int> m_streamId{-1};  // shim stream (0), vod (2) or chat (4)
  std::atomic<int> m_talkState{0};
  std::atomic<int> m_overLimit{0};  // an over-limit came, no open since
  std::atomic<int64_t> m_lastFrameTs{-1};
  std::mutex m_idLock;              // the stream id against the key's arrival

  std::mutex m_resultLock;
  std::atomic<int> m_queryResult{-1};
  std::vector<std::string> m_days;
  std::vector<CloudRecordEntry> m_files;
};

}  // namespace mvp
