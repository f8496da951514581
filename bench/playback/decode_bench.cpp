// The engine's decode path over a whole Annex-B clip, as one process, for a
// side-by-side run with "ffmpeg -threads 1 -i clip -f null -": the script
// (run-decode-bench.sh) takes both processes' CPU time the same way.
//
// Each access unit goes through a player as a stream client hands it in:
// written (copied into the player's frame queue), decoded by the player's
// work pass once due, the picture queued to the render side, which gives it
// to the host's video callback and keeps it as the last picture, releasing
// the one before. The engine's threads do not run: this process drives the
// passes and the render tasks itself, on a clock that moves one frame time
// per access unit, so no picture is ever dropped for lateness and nothing
// waits. Only the drawing into a window is left out.
//   qbsdkp_decode_bench clip [1|2]    (1 H.264, 2 H.265)
// Prints "N access units, M pictures" and exits 0 only when every access
// unit gave a picture and the engine freed all it took.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QBSDKP/qbsdkp.h"
#include "allocator.h"
#include "annexb.h"
#include "clock.h"
#include "manager.h"
#include "player.h"

namespace {

class StepClock : public QBSDKP::Clock {
 public:
  int64_t NowMs() override { return now; }
  int64_t now = 1000;
};

std::atomic<long> g_pictures{0};
std::atomic<long> g_empty{0};

void onPicture(int, const uint8_t* y, const uint8_t* u, const uint8_t* v, int, int, int w, int h) {
  if (y && u && v && w > 0 && h > 0)
    ++g_pictures;
  else
    ++g_empty;
}

// The whole clip in one read, so that reading it costs about what ffmpeg's
// buffered reading does.
std::vector<uint8_t> readClip(const char* path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path, "rb");
  if (!f) return data;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long n = std::ftell(f);
    if (n > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      data.resize(static_cast<size_t>(n));
      if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    }
  }
  std::fclose(f);
  return data;
}

struct Unit {
  const uint8_t* data;
  size_t size;
  bool key;
};

// Access units cut in place (no copies), as a stream client's receive
// buffer holds them: a new one starts at the parameter sets, SEI or
// delimiter in front of a picture, or at a picture's first slice.
std::vector<Unit> accessUnits(const std::vector<uint8_t>& s, bool hevc) {
  std::vector<Unit> out;
  const auto list = annexb::nals(s);
  size_t start = 0;
  bool hasVcl = false, key = false;
  for (size_t n = 0; n < list.size(); ++n) {
    const size_t p = list[n].payload;
    const size_t end = n + 1 < list.size() ? list[n + 1].start : s.size();
    if (p >= end) continue;
    bool vcl, first, prefix, idr;
    if (hevc) {
      const int t = (s[p] >> 1) & 0x3f;
      vcl = t < 32;
      first = vcl && p + 2 < end && (s[p + 2] & 0x80);
      prefix = t == 32 || t == 33 || t == 34 || t == 35 || t == 39;
      idr = t >= 16 && t <= 21;
    } else {
      const int t = s[p] & 0x1f;
      vcl = t >= 1 && t <= 5;
      first = vcl && p + 1 < end && (s[p + 1] & 0x80);
      prefix = t == 6 || t == 7 || t == 8 || t == 9;
      idr = t == 5;
    }
    if (hasVcl && (prefix || first)) {
      out.push_back({s.data() + start, list[n].start - start, key});
      start = list[n].start;
      hasVcl = key = false;
    }
    if (vcl) hasVcl = true;
    if (idr) key = true;
  }
  if (hasVcl) out.push_back({s.data() + start, s.size() - start, key});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s clip [1|2]\n", argv[0]);
    return 2;
  }
  const int codec = argc > 2 ? std::atoi(argv[2]) : 1;
  const bool hevc = codec == 2;
  const std::vector<uint8_t> clip = readClip(argv[1]);
  const std::vector<Unit> aus = accessUnits(clip, hevc);
  if (aus.empty()) {
    std::fprintf(stderr, "no access units in %s\n", argv[1]);
    return 1;
  }

  constexpr int kFrameMs = 40;
  StepClock clock;
  QBSDKP::Manager& m = QBSDKP::Manager::Instance();
  m.SetClock(&clock);
  m.SetCallBack(&onPicture, nullptr);
  const int index = m.CreatePlayer();
  if (index < 0) {
    std::fprintf(stderr, "no player\n");
    return 1;
  }
  QBSDKP::Player& p = m.GetPlayer(index);
  StreamHeader sh;
  StreamHeader_Init(&sh);
  sh.videoCodec = static_cast<uint16_t>(hevc ? 2 : 1);
  sh.width = 1280;
  sh.height = 720;
  sh.fpsNum = 1000 / kFrameMs;
  sh.fpsDen = 1;
  uint8_t header[96];
  StreamHeader_Write(&sh, header);
  if (!p.Open(header, 96) || !p.HasVideoDecoder()) {
    std::fprintf(stderr, "the player did not open the stream\n");
    return 1;
  }

  uint64_t ts = 0;
  for (const auto& au : aus) {
    p.Write(au.key ? 1 : 2, au.data, static_cast<int>(au.size), ts, ts);
    ts += kFrameMs;
    clock.now += kFrameMs;
    m.WorkPass();
    m.RunRenderTasksHere();
  }
  // The player holds one frame back until the next is written: let the rest
  // come due.
  for (int i = 0; i < 8 && p.VideoQueued() > 0; ++i) {
    clock.now += kFrameMs;
    m.WorkPass();
    m.RunRenderTasksHere();
  }
  p.Release();
  m.RunRenderTasksHere();
  m.SetCallBack(nullptr, nullptr);
  m.SetClock(nullptr);

  // Every compressed frame the player copied in was freed again.
  const size_t leftover = QBSDKP::Allocator::Instance().LiveBlocks();

  std::printf("%zu access units, %ld pictures\n", aus.size(), g_pictures.load());
  if (g_empty.load()) std::fprintf(stderr, "%ld pictures without planes\n", g_empty.load());
  if (leftover) std::fprintf(stderr, "%zu engine blocks still live\n", leftover);
  return g_pictures.load() == static_cast<long>(aus.size()) && !g_empty.load() && !leftover ? 0 : 1;
}
