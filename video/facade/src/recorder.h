// The recorder: writes the frames of recording players into MP4 files through
// Qmp4pkg, one file after another (cut at key frames when a file grows too
// large or too long, the timing jumps or the stream's parameters change), and
// reports each step as a recording event of the player. Its work runs on the
// thread that delivers the player's frames; its own thread only keeps time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base_thread.h"
#include "player.h"
#include "stream_header.h"

struct QpPackage;

namespace mvp {

struct RecorderLimits {
  uint64_t maxBytes = 0x40000000;  // a file is cut at the next key frame from here
  int64_t maxSeconds = 1800;
  uint32_t minFreeMB = 1024;  // a file opens only with more free space than this
};

struct RecordContext {
  uint8_t header[kStreamHeaderSize] = {0};
  int needPacket = 0;
  uint8_t sps[64] = {0};
  uint64_t writtenBytes = 0;
  int64_t fileStartTime = 0;
  int64_t latestTime = 0;
  std::string dir;
  std::string name;
  std::string fileName;  // current file, without directory and ".mp4"
  uint32_t minFreeMB = 1024;
  uint64_t firstPts = 0;
  uint64_t latestPts = 0;
  QpPackage* handle = nullptr;
  bool writeAudio = false;  // the current file has a sound track
  bool writeFailed = false;  // a write failure of the current file was reported
};

class CRecorderTorvik : public CBaseThread {
 public:
  static CRecorderTorvik& Instance();

  void Run() override;

  // 0 added, 1 already recording, -1 refused (no directory, base name too
  // long for a file name).
  int Add(CPlayer* player, const char* dir, const char* name);
  // 0 an open file was closed, 1 otherwise.
  int Remove(CPlayer* player);
  // A player going away: like Remove while it records, silent otherwise.
  int Release(CPlayer* player);
  bool IsRecording(CPlayer* player);
  size_t RecordingCount();

  static void s_av_stream_proc(void* user, CPlayer* player, int type, const uint8_t* data,
                               int size, uint64_t dts, uint64_t pts);
  void funcAVStreamCallback(CPlayer* player, int type, const uint8_t* data, int size,
                            uint64_t dts, uint64_t pts);

  // Test seams: the rotation limits and free-space minimum, and the clock
  // (seconds since 1970) behind rotation times and file names.
  void SetLimits(const RecorderLimits& limits);
  RecorderLimits Limits();
  void SetClock(std::function<int64_t()> clock);

  // Longest base name Add takes, so that "<name>_<opened>_<closed>_<n>.mp4"
  // still fits a file name.
  static constexpr size_t kMaxNameBytes = 200;

 private:
  CRecorderTorvik() = default;
  int64_t Now();
  void OpenFile(CPlayer* player, RecordContext& c, uint64_t dts, int64_t now,
                std::vector<PlayerRecordEvent>* events);
  // Closes the current file and gives it its final name: a kind-2 event when
  // the file is whole, else (once per file) a write failure, the file kept
  // with its qdx index. True when the file is whole; *closed is then its event.
  bool CloseFile(CPlayer* player, RecordContext& c, uint64_t end_pts, int64_t now,
                 std::vector<PlayerRecordEvent>* events, PlayerRecordEvent* closed = nullptr);
  void WriteFrame(CPlayer* player, RecordContext& c, int type, const uint8_t* data, int size,
                  uint64_t dts, uint64_t pts, std::vector<PlayerRecordEvent>* events);

  // Removes the indexes waiting in m_drops.
  void DropIndexes();

  std::map<CPlayer*, RecordContext> m_contexts;  // guarded by m_lock
  // Indexes of whole files, removed off the frame-delivery thread: unlinking
  // a file just written can block for milliseconds on a busy disk.
  std::mutex m_dropLock;
  std::vector<std::string> m_drops;  // guarded by m_dropLock
  RecorderLimits m_limits;
  std::function<int64_t()> m_clock;
};

// The first sequence parameter set of an Annex-B frame (4-byte start codes
// only), start code included: 0 with *capacity set to the bytes copied (at
// most its value on entry), -1 when there is none.
int GetSpsNalu(const uint8_t* data, uint32_t size, uint8_t* out, uint32_t* capacity);

// "<base>_YYYY-MM-DD-hh-mm-ss" in local time.
std::string RecordFileStamp(const std::string& base, int64_t seconds);

}  // namespace mvp
