/*
 * Turns the frames of each recording player into a series of MP4 files. Add creates a context and
 * subscribes to the player. From then on funcAVStreamCallback closes and opens files at key frames
 * and writes each frame, and Remove unsubscribes, closes the last file and reports the end. The
 * contexts are shared between the delivering threads and the callers under the recursive m_lock.
 * Index files waiting for deletion pass through a separate list, which the recorder's own thread
 * and Remove empty. An installed hook object leads the facade to the single instance.
 */
#include "recorder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "facade_log.h"
#include "recorder_hook.h"

#ifdef MVP_HAVE_QMP4PKG
#include <Qmp4pkg/Qmp4pkg.h>
#endif

namespace mvp {

namespace {

// How many "_2", "_3", ... a taken file name is tried with.
constexpr int kMaxNameCounter = 9999;

template <size_t N>
void CopyText(char (&dst)[N], const std::string& src) {
  // N is deduced from the destination array, so a longer text is cut to N - 1 characters and still
  // ends in a zero byte.
  snprintf(dst, N, "%s", src.c_str());
}

PlayerRecordEvent MakeEvent(int kind, int result, const std::string& time,
                            const std::string& file) {
  PlayerRecordEvent e;
  e.kind = kind;
  e.result = result;
  CopyText(e.time, time);
  CopyText(e.file_name, file);
  return e;
}

std::string IsoTime(int64_t seconds) {
  char t[32];
  Time2DateTimeString_RFC3339(seconds, t);
  return t;
}

std::string CompactTime(int64_t seconds) {
  char t[15];
  Time2CompactString(seconds, t);
  return t;
}

// Moves a file without ever replacing another: 0 moved, EEXIST when the
// target is taken, another errno value on failure.
int MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // errno is saved at once, before another call can change it. EINVAL and ENOSYS mean that the
  // flag or the system call is not supported, so only these two lead to the link fallback.
  int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // A file system without the flag: a hard link fails on a taken name too.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // Between link and unlink the file has both names, so an interruption here leaves it reachable
  // under at least one of them.
  unlink(from.c_str());
  return 0;
}

// A recording's frame index lies beside it: x.mp4 has x.qdx.
std::string IndexPath(const std::string& dir, const std::string& fileName) {
  return dir + "/" + fileName + ".qdx";
}

// Moves a recording and its index together to the free name "to" (without
// extension): 0 moved, EEXIST when either name is taken (nothing moved),
// another errno value on failure. An index that does not exist is left out.
int MovePairNoReplace(const std::string& dir, const std::string& from, const std::string& to) {
  std::string fromIdx = IndexPath(dir, from), toIdx = IndexPath(dir, to);
  bool withIndex = access(fromIdx.c_str(), F_OK) == 0;
  if (withIndex) {
    // The index moves first, so a taken index name ends the attempt before the recording is
    // touched. If the recording's own name then turns out to be taken, the index is moved back and
    // the pair stays together under the old name.
    int r = MoveNoReplace(fromIdx, toIdx);
    if (r != 0) return r;
  }
  int r = MoveNoReplace(dir + "/" + from + ".mp4", dir + "/" + to + ".mp4");
  if (r != 0 && withIndex) MoveNoReplace(toIdx, fromIdx);
  return r;
}

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

std::string RecordFileStamp(const std::string& base, int64_t seconds) {
  // Room for 19 characters of date and time plus the zero byte. The text is split into numbers and
  // printed again with dashes, which makes a stamp of 20 characters including the leading
  // underscore.
  char text[20];
  Time2DateTimeString(seconds, text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  DateTimeString2Int(text, &y, &mo, &d, &h, &mi, &s);
  char stamp[40];
  snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d-%02d-%02d-%02d", y, mo, d, h, mi, s);
  return base + stamp;
}

int GetSpsNalu(const uint8_t* data, uint32_t size, uint8_t* out, uint32_t* capacity) {
  // The minimum of 16 bytes also keeps the unsigned "size - 5" in both loops from wrapping round.
  // With i below size - 5, the header byte at i + 4 stays inside the frame.
  if (!data || size < 16 || !capacity) return -1;
  auto startCode = [&](uint32_t i) {
    return data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1;
  };
  uint32_t start = UINT32_MAX;
  for (uint32_t i = 0; i < size - 5; ++i) {
    if (!startCode(i)) continue;
    uint8_t h = data[i + 4];
    // The first test matches H.264, where the low five bits hold the type: 0x67 & 0x1F is 7. The
    // second matches H.265, where the type sits one bit higher: type 33 gives 0x42.
    if ((h & 0x1F) == 7 || (h & 0x7E) == 0x42) {
      start = i;
      break;
    }
  }
  if (start == UINT32_MAX) return -1;
  // Without a further start code the parameter set runs to the end of the frame.
  uint32_t end = size;
  for (uint32_t i = start + 4; i < size - 5; ++i)
    if (startCode(i)) {
      end = i;
      break;
    }
  uint32_t n = end - start;
  if (n > *capacity) n = *capacity;
  if (out) memcpy(out, data + start, n);
  *capacity = n;
  return 0;
}

CRecorderTorvik& CRecorderTorvik::Instance() {
  // The object is created on first use and never deleted, so callbacks that arrive while the
  // process is ending still find it.
  static CRecorderTorvik* r = new CRecorderTorvik();
  return *r;
}

void CRecorderTorvik::SetLimits(const RecorderLimits& limits) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_limits = limits;
}

RecorderLimits CRecorderTorvik::Limits() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_limits;
}

void CRecorderTorvik::SetClock(std::function<int64_t()> clock) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_clock = std::move(clock);
}

int64_t CRecorderTorvik::Now() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // The frame callback, WriteFrame and Remove come here with m_lock already held, so the mutex has
  // to be recursive. A clock set through SetClock runs under that lock; an empty one falls back to
  // NowSeconds.
  return m_clock ? m_clock() : NowSeconds();
}

bool CRecorderTorvik::IsRecording(CPlayer* player) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_contexts.count(player) != 0;
}

size_t CRecorderTorvik::RecordingCount() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_contexts.size();
}

int CRecorderTorvik::Add(CPlayer* player, const char* dir, const char* name) {
  if (!player) return -1;
  std::string d = dir ? dir : "", n = name ? name : "";
  // An empty directory would put recordings into the root folder.
  if (d.empty()) {
    MVP_LOG("player:%d, no record directory, refused\n", player->GetId());
    return -1;
  }
  if (n.size() > kMaxNameBytes) {
    MVP_LOG("player:%d, base name of %zu bytes is longer than %zu, refused\n", player->GetId(),
            n.size(), kMaxNameBytes);
    return -1;
  }
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  int result;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A second Add keeps the directory and name of the first. It still subscribes, asks for a key
    // frame and reports a start event below, and differs only in returning 1.
    if (m_contexts.count(player)) {
      MVP_LOG("player:%d Alread exist\n", player->GetId());
      result = 1;
    } else {
      RecordContext& c = m_contexts[player];
      c.dir = d;
      c.name = n;
      // Copied once, so a later SetLimits does not change the free-space minimum of a running
      // recording. The size and time limits, by contrast, are read afresh at each key frame.
      c.minFreeMB = m_limits.minFreeMB;
      MVP_LOG("player:%d ok\n", player->GetId());
      result = 0;
    }
  }
  // The context must exist before the subscription, because the callback drops frames of a player
  // it cannot find. A key frame is requested since no file opens before one arrives.
  player->AddListener(this, &CRecorderTorvik::s_av_stream_proc);
  player->RequestIFrame();
  player->PushRecordEvent(MakeEvent(0, 0, IsoTime(Now()), dir ? dir : ""));
  return result;
}

int CRecorderTorvik::Remove(CPlayer* player) {
  if (!player) return 1;
  MVP_LOG("player:%d\n", player->GetId());
  // From here on no frame of the player reaches the recorder; a hand-out in
  // progress has ended.
  player->RemoveListener(this);
  int result = 1;
  std::string fileName;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_contexts.find(player);
    if (it == m_contexts.end()) {
      MVP_LOG("player:%d Not found\n", player->GetId());
    } else {
      RecordContext& c = it->second;
      MVP_LOG("player:%d close packet, writtenBytes=%llu, needPacket=%d, handle=%p\n",
              player->GetId(), static_cast<unsigned long long>(c.writtenBytes), c.needPacket,
              static_cast<void*>(c.handle));
      // Remove reports two kind-3 events. This one carries the closing time and file name if a
      // whole file was closed; the one after the lock carries the current time and is sent even
      // when the player was not recording.
      PlayerRecordEvent stop = MakeEvent(3, 0, "", "");
      if (c.handle) {
        std::vector<PlayerRecordEvent> events;
        PlayerRecordEvent closed;
        bool whole = CloseFile(player, c, c.latestPts, Now(), &events, &closed);
        for (auto& e : events) player->PushRecordEvent(e);
        // A file that could not be completed was reported as a write
        // failure; the stop events then name no file.
        if (whole) {
          memcpy(stop.time, closed.time, sizeof stop.time);
          memcpy(stop.file_name, closed.file_name, sizeof stop.file_name);
          fileName = closed.file_name;
        }
        result = 0;
      } else {
        MVP_LOG("player:%d Not yet create record file\n", player->GetId());
      }
      player->PushRecordEvent(stop);
      m_contexts.erase(it);
    }
  }
  player->PushRecordEvent(MakeEvent(3, 0, IsoTime(Now()), fileName));
  DropIndexes();
  return result;
}

void CRecorderTorvik::DropIndexes() {
  std::vector<std::string> drops;
  {
    std::lock_guard<std::mutex> g(m_dropLock);
    // The list is swapped out under the lock and the files are deleted without it, so CloseFile on
    // the frame thread never waits for the disk here.
    drops.swap(m_drops);
  }
  for (const auto& path : drops) unlink(path.c_str());
}

int CRecorderTorvik::Release(CPlayer* player) {
  if (!player) return 1;
  if (!IsRecording(player)) {
    // Nothing is recorded, so the player is only unsubscribed and gets no stop events.
    player->RemoveListener(this);
    return 1;
  }
  return Remove(player);
}

void CRecorderTorvik::s_av_stream_proc(void* user, CPlayer* player, int type,
                                       const uint8_t* data, int size, uint64_t dts,
                                       uint64_t pts) {
  (void)user;
  Instance().funcAVStreamCallback(player, type, data, size, dts, pts);
}

void CRecorderTorvik::funcAVStreamCallback(CPlayer* player, int type, const uint8_t* data,
                                           int size, uint64_t dts, uint64_t pts) {
  std::vector<PlayerRecordEvent> events;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_contexts.find(player);
    if (it == m_contexts.end()) return;
    RecordContext& c = it->second;
    int64_t now = Now();
    // A negative size would become a huge unsigned number in GetSpsNalu and in the byte count.
    if (size < 0) size = 0;
    switch (type) {
      case FRAME_HEADER:
        if (data && size >= kStreamHeaderSize) memcpy(c.header, data, kStreamHeaderSize);
        // A new header does not cut the file at once. It is kept for OpenFile, and the flag makes
        // the next key frame start a file with it.
        c.needPacket = 1;
        return;
      case FRAME_KEY: {
        uint8_t sps[64] = {0};
        uint32_t cap = sizeof sps;
        if (GetSpsNalu(data, static_cast<uint32_t>(size), sps, &cap) == 0) {
          // All zeros means that no parameter set has been seen yet, as a real one contains the 1
          // of its start code. The first is just stored; a later one that differs in its first 64
          // bytes forces a new file. The zero-filled buffer makes shorter sets comparable too.
          if (AllZero(c.sps, sizeof c.sps)) {
            memcpy(c.sps, sps, sizeof sps);
          } else if (memcmp(c.sps, sps, sizeof sps) != 0) {
            memcpy(c.sps, sps, sizeof sps);
            c.needPacket = 1;
          }
        }
        int64_t age = now - c.fileStartTime;
        // A clock set back counts as well: with a start at 10000 and now at 8000 the age is 2000,
        // which exceeds the default 1800 and cuts the file.
        if (age < 0) age = -age;
        // The timestamps are unsigned, so a backward step also counts as a jump: 1000 - 5000 wraps
        // to a value far above 60000.
        if (c.writtenBytes >= m_limits.maxBytes || age >= m_limits.maxSeconds ||
            dts - c.latestPts > 60000 || c.needPacket) {
          MVP_LOG("player:%d close packet, writtenBytes=%llu, timeLen=%d, pts=%llu, "
                  "latestPts=%llu, needPacket=%d, handle=%p\n",
                  player->GetId(), static_cast<unsigned long long>(c.writtenBytes),
                  static_cast<int>(now - c.fileStartTime), static_cast<unsigned long long>(dts),
                  static_cast<unsigned long long>(c.latestPts), c.needPacket,
                  static_cast<void*>(c.handle));
          if (c.handle) CloseFile(player, c, dts, now, &events);
          // Cleared before the new file is opened and written, so that a write failure of this
          // very frame can set it again for the next key frame.
          c.needPacket = 0;
        }
        // Also reached when an earlier attempt found no space or failed to open, so each key frame
        // is a new try.
        if (!c.handle) OpenFile(player, c, dts, now, &events);
        c.latestPts = dts;
        WriteFrame(player, c, type, data, size, dts, pts, &events);
        break;
      }
      case FRAME_OTHER:
        c.latestPts = dts;
        WriteFrame(player, c, type, data, size, dts, pts, &events);
        break;
      case FRAME_AUDIO:
        // Sound leaves latestPts alone, so the jump test and the end time rest on video
        // timestamps.
        WriteFrame(player, c, type, data, size, dts, pts, &events);
        break;
      default:
        MVP_LOG("player:%d\n", player->GetId());
        return;
    }
    // Counts the bytes received, including those WriteFrame leaves out. OpenFile sets the count
    // back to zero.
    c.writtenBytes += static_cast<uint64_t>(size);
    c.latestTime = now;
  }
  // The events were collected under m_lock and are handed over after its release.
  for (auto& e : events) player->PushRecordEvent(e);
}

void CRecorderTorvik::OpenFile(CPlayer* player, RecordContext& c, uint64_t dts, int64_t now,
                               std::vector<PlayerRecordEvent>* events) {
#ifdef MVP_HAVE_QMP4PKG
  int id = player->GetId();
  c.fileStartTime = c.latestTime = now;
  c.writtenBytes = 0;
  c.firstPts = c.latestPts = dts;
  CreateDirs(c.dir.c_str());
  uint64_t freeBytes = 0;
  // Unknown free space counts as none, so no file is opened. The comparison below also refuses
  // exact equality: with 1024 MB, 1073741824 free bytes are not enough.
  if (GetMountPointSpace(c.dir.c_str(), &freeBytes, nullptr) != 0) freeBytes = 0;
  if (freeBytes <= static_cast<uint64_t>(c.minFreeMB) * 1048576u) {
    events->push_back(MakeEvent(5, 0, IsoTime(now), ""));
    MVP_LOG("PLAYER_EVENT_TYPE_RECORD_DIR_FULL\n");
    return;
  }
  // The name is taken by creating the file and its index exclusively, so no
  // recording ever replaces another; a taken name gets a counter.
  std::string base = RecordFileStamp(c.name, now), fileName, path, index;
  int fd = -1;
  int openErr = 0;
  for (int n = 1; n <= kMaxNameCounter; ++n) {
    fileName = n == 1 ? base : base + "_" + std::to_string(n);
    path = c.dir + "/" + fileName + ".mp4";
    index = IndexPath(c.dir, fileName);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      openErr = errno;
      if (openErr == EEXIST) continue;
      break;
    }
    int fdIdx = open(index.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fdIdx >= 0) {
      close(fdIdx);
      break;
    }
    openErr = errno;
    close(fd);
    fd = -1;
    // The recording's name was free but its index name was not, so the empty recording is removed
    // again. The next counter is then tried for both, as a pair must share one name.
    unlink(path.c_str());
    if (openErr != EEXIST) break;
  }
  StreamHeaderFields f;
  ReadStreamHeader(c.header, &f);
  QpPackageInfo info{};
  info.width = f.width;
  info.height = f.height;
  // A zero denominator gives 0 fps instead of a division by zero; 30000 over 1001 gives about
  // 29.97.
  info.fps = f.fps_den ? static_cast<float>(f.fps_num) / f.fps_den : 0.0f;
  info.moovWord = QP_MOOV_AT_END;
  uint32_t video = f.video_codec == 2 ? 0x200u : (f.video_codec <= 1 ? 0x100u : 0u);
  // PCM is the players' word for a sound they cannot describe: such pieces
  // would be labelled G.711 and play as noise, so the file stays silent.
  uint32_t audio = 0;
  bool hasAudio = f.has_audio == 1;
  switch (f.audio_codec) {
    case 1: audio = QP_AUDIO_AMR; break;
    case 2: audio = QP_AUDIO_ALAW; break;
    case 3: audio = QP_AUDIO_ULAW; break;
    default: hasAudio = false; break;
  }
  c.writeAudio = hasAudio;
  char vb[24], ab[24];
  MVP_LOG("player:%d, create packet %s, bHasAudio=%d, videoCodec:%s %dx%d %.2ffps, "
          "audioCodec:%s %dch %dbit %dhz\n",
          id, path.c_str(), hasAudio ? 1 : 0, VideoCodecWord(f.video_codec, vb), f.width,
          f.height, static_cast<double>(info.fps), AudioCodecWord(f.audio_codec, ab), f.channels,
          f.bits, f.sample_rate);
  if (fd < 0) {
    MVP_LOG("player:%d, create packet failed, errno=%d\n", id, openErr);
    events->push_back(MakeEvent(1, 1, IsoTime(now), ""));
    return;
  }
  // The empty file goes on holding its name after the descriptor is closed; the package library is
  // given the two paths, not the descriptor.
  close(fd);
  // The frame index beside the file keeps every frame that reached the disk
  // playable and repairable should the moov never be written (a crash, a
  // power loss, a full disk).
  c.handle = QP_OpenPackage(&info, 1, hasAudio ? 1 : 0, path.c_str(), index.c_str(),
                            video | audio, 0);
  if (!c.handle) {
    MVP_LOG("player:%d, create packet failed, errno=%d\n", id, errno);
    unlink(path.c_str());  // the empty files that held the name
    unlink(index.c_str());
    events->push_back(MakeEvent(1, 1, IsoTime(now), ""));
    return;
  }
  c.fileName = fileName;
  c.writeFailed = false;
  events->push_back(MakeEvent(1, 0, IsoTime(now), ""));
#else
  (void)player, (void)c, (void)dts, (void)now, (void)events;
#endif
}

bool CRecorderTorvik::CloseFile(CPlayer* player, RecordContext& c, uint64_t end_pts,
                                int64_t now, std::vector<PlayerRecordEvent>* events,
                                PlayerRecordEvent* closed) {
  int64_t endTime = now;
  // The end time follows the stream when it has run for at least a second: start 1000, first
  // timestamp 5000 and end 65400 give 1060. A shorter or backward span uses the clock. This value
  // goes into the event, while the file name takes the clock time.
  if (end_pts >= c.firstPts && end_pts - c.firstPts >= 1000)
    endTime = c.fileStartTime + static_cast<int64_t>((end_pts - c.firstPts) / 1000);
  bool whole = false;
#ifdef MVP_HAVE_QMP4PKG
  whole = QP_ClosePackageChecked(c.handle) == 1;
#endif
  // Cleared whatever the result, so the handle is not used again and the next key frame opens a
  // new file.
  c.handle = nullptr;
  std::string oldName = c.fileName;
  // The closing stamp is added to the opening name. With a 200-byte base, two 20-byte stamps, two
  // counters such as "_9999" and a 4-byte extension, the longest name is 254 bytes, within the
  // usual limit of 255.
  std::string base = RecordFileStamp(c.fileName, now);
  for (int n = 1; n <= kMaxNameCounter; ++n) {
    std::string name = n == 1 ? base : base + "_" + std::to_string(n);
    int r = MovePairNoReplace(c.dir, oldName, name);
    if (r == 0) {
      c.fileName = name;
      break;
    }
    if (r != EEXIST) {
      // The file keeps the name it has; the event says which.
      MVP_LOG("player:%d, naming %s/%s.mp4 failed, errno=%d\n", player->GetId(), c.dir.c_str(),
              oldName.c_str(), r);
      break;
    }
  }
  if (!whole) {
    MVP_LOG("player:%d, %s.mp4 could not be completed, its frames stay readable through %s.qdx\n",
            player->GetId(), c.fileName.c_str(), c.fileName.c_str());
    // WriteFrame may already have reported this file's failure; then no second event follows.
    if (!c.writeFailed) events->push_back(MakeEvent(4, 0, IsoTime(now), ""));
    c.writeFailed = false;
    return false;
  }
  c.writeFailed = false;
  // A whole file no longer needs its index (a file without a complete moov
  // keeps it, as the only way to its frames). It goes later, off this
  // thread: the recorder's own thread or the end of the recording removes it.
  {
    std::lock_guard<std::mutex> g(m_dropLock);
    m_drops.push_back(IndexPath(c.dir, c.fileName));
  }
  PlayerRecordEvent e = MakeEvent(2, 0, CompactTime(endTime), c.fileName + ".mp4");
  events->push_back(e);
  if (closed) *closed = e;
  return true;
}

void CRecorderTorvik::WriteFrame(CPlayer* player, RecordContext& c, int type,
                                 const uint8_t* data, int size, uint64_t dts, uint64_t pts,
                                 std::vector<PlayerRecordEvent>* events) {
#ifdef MVP_HAVE_QMP4PKG
  // Without an open file the frame is dropped silently, as happens before the first key frame or
  // while the disk is too full.
  if (!c.handle || !data || size <= 0) return;
  bool audio = type == FRAME_AUDIO;
  if (audio && !c.writeAudio) return;
  QpFrameRecord r{};
  r.type = audio ? QP_FRAME_AUDIO : QP_FRAME_VIDEO;
  r.data = data;
  r.size = size;
  r.timestamp = dts;
  r.timestamp2 = pts;
  if (QP_PackageOneFrame(c.handle, &r) == MP4_RET_WRITE_FAIL) {
    // Reported once per file: on a full disk every later frame fails too.
    if (!c.writeFailed) {
      events->push_back(MakeEvent(4, 0, IsoTime(Now()), ""));
      MVP_LOG("player:%d, QP_PackageOneFrame failed, MP4_RET_WRITE_FAIL, repackaging\n",
              player->GetId());
      c.writeFailed = true;
    }
    // The file is not closed here. Later frames are still offered to it until the next key frame
    // closes it and opens another.
    c.needPacket = 1;
  }
#else
  (void)player, (void)c, (void)type, (void)data, (void)size, (void)dts, (void)pts,
      (void)events;
#endif
}

void CRecorderTorvik::Run() {
  int64_t last = NowSeconds();
  while (running) {
    int64_t now = NowSeconds();
    if (now != last) {
      last = now;
      // Counts changes of the system second, so the log line appears about once a minute although
      // the loop turns roughly every millisecond. NowSeconds is used directly, so a clock set
      // through SetClock has no effect here.
      if (++m_seconds % 60 == 0)
        MVP_LOG("player_count:%d, living...\n", static_cast<int>(RecordingCount()));
    }
    DropIndexes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Takes the indexes that were queued after the loop's last pass.
  DropIndexes();
}

#ifdef MVP_HAVE_QMP4PKG
namespace {

// The facade's recorder hook, set when the library is loaded.
class RecorderHook : public IRecorder {
 public:
  int Add(CPlayer* p, const char* dir, const char* name) override {
    return CRecorderTorvik::Instance().Add(p, dir, name);
  }
  int Remove(CPlayer* p) override { return CRecorderTorvik::Instance().Remove(p); }
  int Release(CPlayer* p) override { return CRecorderTorvik::Instance().Release(p); }
  int Start() override { return CRecorderTorvik::Instance().Start(); }
  void Stop() override { CRecorderTorvik::Instance().Stop(); }
};

// Must stand before g_install: objects of one source file are constructed in order, so the hook
// exists when its address is handed to SetRecorder.
RecorderHook g_hook;

struct InstallRecorder {
  InstallRecorder() { SetRecorder(&g_hook); }
} g_install;

}  // namespace
#endif

}  // namespace mvp
