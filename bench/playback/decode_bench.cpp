// Decoder classes over a whole Annex-B H.264 clip, timed by CPU time, for a
// side-by-side run with "ffmpeg -threads 1 -f h264 -i clip -f null -"
// (see run-decode-bench.sh). Not a test: nothing here is ever asserted.
#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "allocator.h"
#include "annexb.h"
#include "decoders.h"

static double cpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s clip.h264 [1|2]\n", argv[0]);
    return 2;
  }
  const int codec = argc > 2 ? std::atoi(argv[2]) : 1;
  auto aus = annexb::accessUnits(annexb::readFile(argv[1]), codec == 2);
  auto dec = std::dynamic_pointer_cast<QBSDKP::VideoDecoder>(QBSDKP::CreateDecoder(codec, 0, 0, 40));
  if (!dec || aus.empty()) return 1;
  const double t0 = cpuSeconds();
  int pictures = 0;
  for (auto& au : aus) {
    QBSDKP::VideoFrame f;
    if (dec->DecodeFrame(f, au.data(), static_cast<int>(au.size()))) {
      ++pictures;
      QBSDKP_FREE(f.planes[0]);
    }
  }
  const double t = cpuSeconds() - t0;
  std::printf("%d access units, %d pictures, %.3f s CPU\n", static_cast<int>(aus.size()), pictures, t);
  return 0;
}
