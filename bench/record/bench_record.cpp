// Hands an Annex-B H.264 file and a G.711 A-law file to the recorder the way a
// player does (stream header, then key and other pictures with a 40 ms sound
// piece after each, through CPlayer::ProcFrameData and its listeners) and
// reports the time of that path, and the longest single hand-out when the
// recorder cuts a new file every few seconds.
//   bench_record in.h264 in.alaw out_dir [rotate_seconds]
//   bench_record --start      (starts and ends, for the start-up's cost)
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <Qmp4pkg/Qmp4pkg.h>

#include "facade_log.h"
#include "player.h"
#include "qbmpserver/standin_server.h"
#include "recorder.h"

using namespace mvp;
using Clock = std::chrono::steady_clock;

namespace {

// A player that only fans frames out; the bench's loop stands in for the
// stream library's delivery thread.
class BenchPlayer : public CPlayer {
 public:
  void Run() override {}
  int Open(const char*) override { return 0; }
  int Close() override { return 0; }
  int Play(const char*) override { return 0; }
  int Step() override { return 0; }
  int Skip(int) override { return 0; }
  int GetProgress(int*, int*, char*) override { return -1; }
};

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> out(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

struct Result {
  double seconds = 0;
  double longestMs = 0;          // longest hand-out of any frame
  double longestRotationMs = 0;  // longest hand-out of a key frame that cut a file
  // The same on the delivery thread's CPU clock: the work a rotation costs,
  // without the time the thread waited for a core on a loaded machine.
  double longestRotationCpuMs = 0;
  int files = 0;
};

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Result Record(const std::vector<qbmptest::AccessUnit>& video, const std::vector<uint8_t>& audio,
              const std::string& dir, int64_t rotate_seconds) {
  CRecorderTorvik& rec = CRecorderTorvik::Instance();
  RecorderLimits limits;
  limits.minFreeMB = 1;
  if (rotate_seconds > 0) limits.maxSeconds = rotate_seconds;
  rec.SetLimits(limits);
  // The clock follows the stream, so rotations come every rotate_seconds of
  // video however fast the bench runs.
  int64_t start = NowSeconds();
  size_t frame = 0;
  rec.SetClock([&] { return start + static_cast<int64_t>(frame / 25); });
  BenchPlayer player;
  StreamHeaderFields f;
  f.width = 1280;
  f.height = 720;
  f.fps_num = 2500;
  f.fps_den = 100;
  f.audio_codec = 2;
  uint8_t header[kStreamHeaderSize];
  WriteStreamHeader(f, header);
  Result r;
  auto t0 = Clock::now();
  rec.Add(&player, dir.c_str(), "bench");
  player.SetStreamHeader(header);
  for (frame = 0; frame < video.size(); ++frame) {
    const auto& v = video[frame];
    uint64_t ts = frame * 40;
    auto a = Clock::now();
    double cpu = ThreadCpuMs();
    player.ProcFrameData(v.key ? FRAME_KEY : FRAME_OTHER, v.bytes.data(),
                         static_cast<int>(v.bytes.size()), 0, ts);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    cpu = ThreadCpuMs() - cpu;
    r.longestMs = std::max(r.longestMs, ms);
    // A key frame that closed a file is a rotation.
    PlayerRecordEvent e;
    while (player.PopRecordEvent(&e) == 0)
      if (e.kind == 2) {
        ++r.files;
        r.longestRotationMs = std::max(r.longestRotationMs, ms);
        r.longestRotationCpuMs = std::max(r.longestRotationCpuMs, cpu);
      }
    size_t at = (frame * 320) % (audio.size() - audio.size() % 320);
    player.ProcFrameData(FRAME_AUDIO, audio.data() + at, 320, 0, ts);
  }
  PlayerRecordEvent e;
  rec.Remove(&player);  // closes the last file: one more kind-2 event
  while (player.PopRecordEvent(&e) == 0) r.files += e.kind == 2;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  rec.SetClock(nullptr);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // The process's start alone (libraries loaded, nothing recorded): what
  // run-record-bench.sh takes off both sides' whole-process time.
  if (argc == 2 && std::string(argv[1]) == "--start") return 0;
  if (argc < 4) {
    fprintf(stderr, "usage: %s in.h264 in.alaw out_dir [rotate_seconds]\n", argv[0]);
    return 2;
  }
  SetLogFolder(argv[3]);
  QP_InitSDK(0x80000, 0);  // the write buffer the facade sets up
  auto video = qbmptest::splitAnnexB(ReadAll(argv[1]), false);
  auto audio = ReadAll(argv[2]);
  if (video.empty() || audio.size() < 320) return 1;
  int64_t rotate = argc > 4 ? atoll(argv[4]) : 0;
  Result r = Record(video, audio, argv[3], rotate);
  printf("frames %zu files %d listener path %.4f s longest hand-out %.2f ms", video.size(),
         r.files, r.seconds, r.longestMs);
  if (rotate > 0)
    printf(" longest at a rotation %.2f ms (thread CPU %.2f ms)", r.longestRotationMs,
           r.longestRotationCpuMs);
  printf("\n");
  return r.files > 0 ? 0 : 1;
}
