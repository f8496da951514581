// Player of the platform's QBMP streams (addresses "qbmp..."), through
// qbmp_sdk: live, playback with speed, step and jumps, and talk-back.
// Its thread connects and then watches for two one-time actions; events,
// commands and frames arrive on the library's worker thread.
#pragma once

#include <qbmp_sdk/qbmp_sdk.h>

#include <atomic>
#include <vector>

#include "frame_convert.h"
#include "player.h"

namespace mvp {

// qbmp_sdk's stream information in the form the frame conversion takes.
StreamMeta StreamMetaOf(const QbmpStreamMeta& meta);

class CQbmpPlayer : public CPlayer {
 public:
  CQbmpPlayer();
  ~CQbmpPlayer() override;

  // One-time library set-up during the facade's initialisation: 0, or -1.
  static int Init();
  // Makes the manager create this class for "qbmp" addresses.
  static void Register();

  void Run() override;
  int Open(const char* address) override;
  int Close() override;
  int Play(const char* speed) override;
  int Step() override;
  int SkipTime(const char* date_time) override;
  int Skip(int position) override;
  int VoiceIntercomStart(const char* address, int channel) override;
  int VoiceIntercomStop() override;
  int SendTalkData(const uint8_t* data, int length) override;
  int RequestIFrame() override;
  int GetProgress(int* duration, int* past, char text[32]) override;

  void funcEventCallback(int code);
  void funCmdCallback(int code, int a1, int a2, int a3, int a4, int a5, int a6);
  void funDataCallback(int kind, const uint8_t* data, int length, const QbmpStreamMeta* meta);

  // Frame time in ms of the last reported header (30 when none).
  int FrameTimeMs();
  int TalkState() const { return m_talkState.load(); }

 private:
  static void EventProc(QBMP_HANDLE h, int code, int value, void* user);
  static void CmdProc(QBMP_HANDLE h, int code, int a1, int a2, int a3, int a4, int a5, int a6,
                      void* user);
  static void DataProc(QBMP_HANDLE h, int kind, const void* data, int length, uint32_t ts_low,
                       uint32_t ts_high, int attribute, const QbmpStreamMeta* meta, void* user);
  QBMP_HANDLE Handle();

  std::mutex m_handleLock;
  QBMP_HANDLE m_handle = nullptr;
  std::atomic<int> m_talkCodec{0};
  std::atomic<int> m_talkState{0};
  std::atomic<int> m_playOnce{1};
  std::atomic<int> m_fileDuration{-1};
  std::atomic<int> m_playedTime{-1};
  std::mutex m_progressLock;
  char m_dateTime[33] = {0};
  std::vector<uint8_t> m_scratch;  // worker thread only
};

}  // namespace mvp
