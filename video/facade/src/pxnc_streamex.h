// The cloud stream shim: live cloud streams under stream ids of the shim's
// own, carried by the cloud library or moved to QBMP (asked for at open, or
// when the cloud reports its stream or device limit). It decrypts the key
// frames and audio of the streams it carries; other video frames are left
// to the receiver.
#pragma once

#include <miravant_player_sdk/miravant_player_sdk.h>
#include <pxnclient/pxn_client.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "frame_convert.h"
#include "rsa_verify.h"

namespace mvp {

// Enters a critical section for its scope.
class QCMutex {
 public:
  explicit QCMutex(std::recursive_mutex& m) : m_m(m) { m_m.lock(); }
  ~QCMutex() { m_m.unlock(); }
  QCMutex(const QCMutex&) = delete;
  QCMutex& operator=(const QCMutex&) = delete;

 private:
  std::recursive_mutex& m_m;
};

// Logs the entry and the leaving of a scope with four numbers.
class EnterLog {
 public:
  EnterLog(const char* name, int a = 0, int b = 0, int c = 0, int d = 0);
  ~EnterLog();

 private:
  const char* m_name;
  int m_v[4];
};

struct StreamRecord {
  int conn = -1;
  int cloudStream = -1;
  int channel = 0;
  int streamType = 0;
  uint8_t flag = 0;
  int streamId = 0;
  std::string qbmpUrl;
  void* qbmp = nullptr;  // the QBMP handle while the stream is on QBMP
  bool haveInfo = false;
  StreamMeta lastInfo;  // compared field by field to see a change
  bool configured = false;
  MediaDecryptSettings settings;
};

class QbmpManager {
 public:
  static QbmpManager& Instance();

  std::recursive_mutex& Lock() { return m_lock; }
  // Under the lock.
  std::map<int, StreamRecord>& Streams() { return m_streams; }
  int NextId();
  // A copy of the record (false when the stream is unknown).
  bool Get(int stream, StreamRecord* out);

  std::atomic<pxnc_streamex_event_proc> eventProc{nullptr};
  std::atomic<pxnc_streamex_frame_proc> frameProc{nullptr};

 private:
  QbmpManager() = default;
  std::recursive_mutex m_lock;
  std::map<int, StreamRecord> m_streams;
  int m_nextId = 1;
};

// Frame rate as the cloud records carry it: frames per second times 10000,
// rounded.
int FpsX10000(double fps);

}  // namespace mvp
