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
#include <cstring>
#include <vector>

#include "QBSDKP/qbsdkp.h"
#include "allocator.h"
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

struct Unit {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool key = false;
};

// Reads the clip in 64 KiB pieces into a receive buffer, as ffmpeg's reader
// and a stream client do, and cuts access units in place: a new one starts
// at the parameter sets, SEI or delimiter in front of a picture, or at a
// picture's first slice. A unit stays valid until the next call.
class ClipReader {
 public:
  ClipReader(const char* path, bool hevc) : _f(std::fopen(path, "rb")), _hevc(hevc) {}
  ~ClipReader() {
    if (_f) std::fclose(_f);
  }
  bool Opened() const { return _f != nullptr; }

  bool Next(Unit& out) {
    for (;;) {
      // A start code with the three bytes after it that the cut looks at.
      while (_scan + 6 <= _len || (_eof && _scan + 3 <= _len)) {
        const size_t i = _scan;
        if (_buf[i + 2] > 1) {
          _scan += 3;
          continue;
        }
        if (_buf[i] != 0 || _buf[i + 1] != 0 || _buf[i + 2] != 1) {
          ++_scan;
          continue;
        }
        const size_t start = (i > _unit && _buf[i - 1] == 0) ? i - 1 : i;
        const size_t p = i + 3;
        _scan = p;
        if (p >= _len) break;
        bool vcl, first, prefix, idr;
        if (_hevc) {
          const int t = (_buf[p] >> 1) & 0x3f;
          vcl = t < 32;
          first = vcl && p + 2 < _len && (_buf[p + 2] & 0x80);
          prefix = t == 32 || t == 33 || t == 34 || t == 35 || t == 39;
          idr = t >= 16 && t <= 21;
        } else {
          const int t = _buf[p] & 0x1f;
          vcl = t >= 1 && t <= 5;
          first = vcl && p + 1 < _len && (_buf[p + 1] & 0x80);
          prefix = t == 6 || t == 7 || t == 8 || t == 9;
          idr = t == 5;
        }
        if (_hasVcl && (prefix || first)) {
          out = {_buf.data() + _unit, start - _unit, _key};
          _unit = start;
          _hasVcl = vcl;
          _key = idr;
          return true;
        }
        if (!_started) {
          _started = true;
          _unit = start;
        }
        _hasVcl = _hasVcl || vcl;
        _key = _key || idr;
      }
      if (_eof) {
        if (!_hasVcl) return false;
        out = {_buf.data() + _unit, _len - _unit, _key};
        _hasVcl = false;
        return true;
      }
      Fill();
    }
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  // Only called once the unit given out last was taken: the one being
  // gathered moves to the front, then a piece more is read behind it.
  void Fill() {
    if (_unit > 0) {
      std::memmove(_buf.data(), _buf.data() + _unit, _len - _unit);
      _len -= _unit;
      _scan -= _unit;
      _unit = 0;
    }
    if (_buf.size() < _len + kPiece) _buf.resize(_len + kPiece);
    const size_t n = _f ? std::fread(_buf.data() + _len, 1, kPiece, _f) : 0;
    _len += n;
    if (n == 0) _eof = true;
  }

  FILE* _f;
  bool _hevc;
  std::vector<uint8_t> _buf;
  size_t _len = 0;     // bytes held
  size_t _scan = 0;    // where the search for the next start code goes on
  size_t _unit = 0;    // start of the unit being gathered
  bool _started = false, _hasVcl = false, _key = false, _eof = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s clip [1|2]\n", argv[0]);
    return 2;
  }
  const int codec = argc > 2 ? std::atoi(argv[2]) : 1;
  const bool hevc = codec == 2;
  ClipReader reader(argv[1], hevc);
  if (!reader.Opened()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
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
  long units = 0;
  Unit au;
  while (reader.Next(au)) {
    ++units;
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

  std::printf("%ld access units, %ld pictures\n", units, g_pictures.load());
  if (g_empty.load()) std::fprintf(stderr, "%ld pictures without planes\n", g_empty.load());
  if (leftover) std::fprintf(stderr, "%zu engine blocks still live\n", leftover);
  return units > 0 && g_pictures.load() == units && !g_empty.load() && !leftover ? 0 : 1;
}
