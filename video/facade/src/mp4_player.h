// Player of local MP4 files (addresses that name an existing file), through
// Qmp4pkg: reads frame by frame through the moov, or through the qdx index
// next to a file whose moov cannot be read; interleaves video and audio by
// progress, paces video by the frame rate and the speed, and supports pause,
// step, speeds from 1/32 to 32 and seeking.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "player.h"

struct QpUnpkg;
struct QpIndexFile;

namespace mvp {

// Where the stream header carries the video frame count of a file (a
// reserved word the engine does not read).
constexpr int kShFrameCount = 60;

class CMp4Player : public CPlayer {
 public:
  CMp4Player();
  ~CMp4Player() override;

  // Makes the manager create this class for addresses that name a file.
  static void Register();

  void Run() override;
  int Open(const char* address) override;
  int Close() override;
  int Play(const char* speed) override;
  int Step() override;
  int Skip(int position) override;
  int RequestIFrame() override;
  int GetProgress(int* duration, int* past, char text[32]) override;

  int PauseMode() const { return m_pauseMode.load(); }
  // Frame-rate numerator and denominator of a header for this rate and
  // speed factor, scaled down together when the numerator would not fit.
  static void HeaderRate(double fps, double speed, uint16_t* num, uint16_t* den);

 private:
  struct Media {
    std::string videoType, audioType;
    uint32_t width = 0, height = 0, videoFrames = 0, audioFrames = 0;
    double fps = 0.0;
  };
  bool OpenMedia(const char* path);
  void CloseMedia();
  int ReadFrame(int track, int number, const uint8_t** data, int* size, bool* key);
  void AnnounceHeader(double speed);
  double PaceRate() const;  // the frame rate, 25 for a file that gives none
  // Wakes the thread from its pacing wait: a control call takes effect now,
  // not after a frame interval that may last 32 s at 1/32 speed.
  void Wake();
  // Waits up to ms for the next frame's time; false when woken by a
  // control call or by Close before that.
  bool PaceWait(int ms);

  std::string m_path;
  int m_normal = 0;  // 1: read through the moov
  QpUnpkg* m_unpkg = nullptr;
  QpIndexFile* m_index = nullptr;
  Media m_media;
  bool m_audioUsable = false;  // a G.711 track the engine can play
  // Next frame numbers (from 1); guarded by the listener lock (m_lock).
  int m_videoCounter = 1;
  int m_audioCounter = 1;
  std::atomic<int> m_waitKey{1};
  std::atomic<int> m_needHeader{0};
  std::atomic<int> m_keyOnly{0};
  std::atomic<int> m_speedIndex{0};
  std::atomic<int> m_pauseMode{0};  // 0 playing, 1 pause after the next video frame, 2 paused
  std::atomic<int> m_position{0};   // ms of the last video frame read
  std::atomic<int> m_open{0};       // a file with a usable rate is open
  std::mutex m_wakeLock;
  std::condition_variable m_wakeCond;
  uint64_t m_wakeCount = 0;  // guarded by m_wakeLock
};

}  // namespace mvp
