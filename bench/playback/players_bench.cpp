// How many 720p25 players the engine keeps in 480x360 views without dropping
// frames: N players, each with its own X window, fed one access unit every
// 40 ms for a while; pictures presented per player are counted through the
// video callback. Run under xvfb-run: players_bench clip.h264 [seconds].
// Not a test: it only prints figures.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "QBSDKP/qbsdkp.h"
#include "annexb.h"

static std::atomic<int> g_count[QBSP_PLAYER_MAX_NUMBER];
static std::atomic<bool> g_counting{false};

static void onPicture(int p, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, int) {
  if (g_counting && p >= 0 && p < QBSP_PLAYER_MAX_NUMBER) ++g_count[p];
}

static bool keyUnit(const std::vector<uint8_t>& au) {
  for (auto& n : annexb::nals(au))
    if (n.payload < au.size() && (au[n.payload] & 0x1f) == 5) return true;
  return false;
}

// Returns the lowest share of expected pictures any player presented.
static double run(Display* dpy, const std::vector<std::vector<uint8_t>>& aus, int n, int seconds) {
  std::vector<Window> wins;
  std::vector<int> players;
  StreamHeader sh;
  StreamHeader_Init(&sh);
  sh.hasAudio = 0;
  sh.width = 1280;
  sh.height = 720;
  uint8_t hdr[96];
  StreamHeader_Write(&sh, hdr);
  for (int i = 0; i < n; ++i) {
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), (i % 4) * 480, (i / 4) * 360, 480,
                                   360, 0, 0, 0);
    XMapWindow(dpy, w);
    wins.push_back(w);
    int p = QBSP_CreatePlayer();
    QBSP_OpenStream(p, hdr, 96);
    players.push_back(p);
    g_count[p] = 0;
  }
  XSync(dpy, False);
  for (int i = 0; i < n; ++i) {
    QbspRect r{0, 0, 480, 360};
    QBSP_CreateVideoPreview(players[i], reinterpret_cast<void*>(static_cast<uintptr_t>(wins[i])),
                            &r, true);
  }
  const auto start = std::chrono::steady_clock::now();
  const int frames = seconds * 25;
  g_counting = true;
  for (int f = 0; f < frames; ++f) {
    const auto& au = aus[f % aus.size()];
    for (int p : players)
      QBSP_WriteToStreamOneFrame(p, keyUnit(au) ? 1 : 2, au.data(), static_cast<int>(au.size()), f * 40, f * 40);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (f + 1)));
  }
  // Only pictures presented in time count: a player running late shows its
  // last frames after this point (or drops its backlog on the way).
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  g_counting = false;
  double worst = 1e9;
  for (int p : players) worst = std::min(worst, g_count[p] / double(frames));
  for (int p : players) QBSP_ReleasePlayer(p);
  for (Window w : wins) XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return worst;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 8;
  auto aus = annexb::accessUnits(annexb::readFile(argv[1]), false);
  if (aus.size() > 250) aus.resize(250);  // ten seconds, starting with a key frame
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || aus.empty()) return 1;
  QBSP_ConfigLog(5, "/tmp");
  QBSP_InitSDK();
  QBSP_SetCallBack(&onPicture, nullptr);
  int kept = 0;
  for (int n = 4; n <= 32; n += 2) {
    const double worst = run(dpy, aus, n, seconds);
    std::printf("%2d players: worst player presented %.1f%% of its frames in time\n", n, worst * 100);
    std::fflush(stdout);
    if (worst < 0.995) break;
    kept = n;
  }
  std::printf("players kept without dropped frames: %d\n", kept);
  QBSP_ReleaseSDK();
  XCloseDisplay(dpy);
  return 0;
}
