// mediaserver-standin: the demo's media server. Streams an H.264 or H.265
// Annex-B clip in a loop to every client whose open request it accepts, on
// one port of 127.0.0.1 and 127.0.0.2.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "mediaserver/standin_media_server.h"
#include "vkos/vkos.h"

// A signal handler may write only a flag of this type; volatile makes the loop in main read it
// afresh each time round.
static volatile std::sig_atomic_t g_stop = 0;

static void onSignal(int) { g_stop = 1; }

int main(int argc, char** argv) {
  int port = 0, fps = 25;
  std::string file;
  bool hevc = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i onto the option's value. A missing value reads as empty text, which atoi turns into
    // 0: port 0 asks for a free port, while fps 0 is rejected below.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--port")
      port = std::atoi(next());
    else if (a == "--file")
      file = next();
    else if (a == "--fps")
      fps = std::atoi(next());
    else if (a == "--hevc")
      hevc = true;
    else {
      std::fprintf(stderr, "usage: mediaserver-standin --file clip.h264|clip.h265 [--port N] [--fps F] [--hevc]\n");
      return 2;
    }
  }
  // The length check keeps size() - 5 from wrapping for short names. Other file endings count as
  // H.264 unless --hevc is given.
  if (file.size() > 5 && (file.compare(file.size() - 5, 5, ".h265") == 0 ||
                          file.compare(file.size() - 5, 5, ".hevc") == 0))
    hevc = true;
  std::ifstream in(file, std::ios::binary);
  // The frame rate travels in a single byte of each frame's time word, hence the limit of 255.
  if (!in || fps <= 0 || fps > 255 || port < 0 || port > 65535) {
    std::fprintf(stderr, "mediaserver-standin: cannot read clip '%s'\n", file.c_str());
    return 1;
  }
  const std::vector<uint8_t> clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  mstest::StreamSource src = mstest::SourceFromAnnexB(clip, hevc, fps);
  if (src.units.empty() || src.header.empty()) {
    std::fprintf(stderr, "mediaserver-standin: no pictures in '%s'\n", file.c_str());
    return 1;
  }
  // 0 repeats the clip until the client goes or the server stops.
  src.loops = 0;
  mstest::StandinMediaServer server;
  server.setSource(src);
  if (!server.start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "mediaserver-standin: cannot listen on port %d of 127.0.0.1 and 127.0.0.2\n", port);
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // Printed after start(), because the descriptor contains the port really bound. The flush hands
  // it at once to a reader on a pipe.
  std::printf("%s\n", server.descriptor("<stream>", {0, 1}).c_str());
  std::fflush(stdout);
  while (!g_stop) vkos::sleepMs(100);
  server.stop();
  return 0;
}
