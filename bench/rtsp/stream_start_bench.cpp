// Two figures of the RTSP and RTMP players, against real peers on loopback:
//   1. time from miravant_player_connect to the first picture (callback code
//      7), per transport, beside the clips' key-frame interval (1 s). The
//      RTSP server gives every client its clip from the start, so the connect
//      falls on a key frame: the figure is what the client adds, not the wait
//      for a key frame a camera joined mid-interval would add;
//   2. CPU time of the RTSP client layer receiving a stream beside
//      `ffmpeg -rtsp_transport tcp -i URL -c copy -f null -` receiving the
//      same stream from the same server at the same time, as a ratio.
// Run by run-stream-start-bench.sh under xvfb; never by ctest. With
// --start-only just the RTSP start-up figures are taken (for alternating
// builds, e.g. by LD_LIBRARY_PATH pointing at another player library).
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <rtspclient/rtspclient.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtmpserver/nginx_peer.h"
#include "rtspserver/rtsp_script.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_lock;
std::vector<std::pair<int, int>> g_calls;

void Callback(int player, int type, int code, const char*) {
  if (type != 0) return;
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.push_back({player, code});
}

bool Has(int player, int code) {
  std::lock_guard<std::mutex> g(g_lock);
  for (auto& c : g_calls)
    if (c.first == player && c.second == code) return true;
  return false;
}

// Milliseconds from connect to the first picture; -1 when none came in 20 s.
double FirstPictureMs(const std::string& url) {
  const auto t0 = Clock::now();
  const int id = miravant_player_connect(url.c_str(), 0, 0);
  while (id > 0 && !Has(id, 7) && Clock::now() - t0 < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const bool ok = id > 0 && Has(id, 7);
  if (id > 0) miravant_player_disconnect(id);
  return ok ? ms : -1;
}

void Report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty() || ms.front() < 0) {
    std::printf("%s: no picture\n", name);
    return;
  }
  const double median = ms[ms.size() / 2];
  std::printf("%s: connect to first picture, median %.0f ms of %zu (min %.0f, max %.0f) = %.2f "
              "(%.2f-%.2f) key-frame intervals\n",
              name, median, ms.size(), ms.front(), ms.back(), median / 1000.0,
              ms.front() / 1000.0, ms.back() / 1000.0);
}

// The layer alone, as a child process: receive for `seconds`, count frames.
int ClientMode(const char* url, int seconds) {
  std::atomic<long> frames{0};
  RTSP_Init(0, "/tmp", "rtsp_bench_client.log");
  RTSP_HANDLE h = RTSP_Connect(url, "", "", "tcp");
  if (!h) return 1;
  RTSP_RegisteCallback(
      h, [](RTSP_HANDLE, int, void*) {},
      [](RTSP_HANDLE, int, const void*, int, uint32_t, uint32_t, const QbmpStreamMeta*, void* u) {
        ++*static_cast<std::atomic<long>*>(u);
      },
      &frames);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  RTSP_Close(h);
  RTSP_UnInit();
  std::fprintf(stderr, "layer: %ld frames\n", frames.load());
  return frames > 0 ? 0 : 1;
}

double CpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

pid_t Spawn(const std::vector<std::string>& args) {
  pid_t p = fork();
  if (p == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--client") return ClientMode(argv[2], atoi(argv[3]));
  const bool startOnly = argc == 2 && std::string(argv[1]) == "--start-only";
  const int runs = 7;
  const int cpuSeconds = 15;

  // Clips of 20 s with a key frame a second.
  char tmpl[] = "/tmp/stream-start-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string clips = dir + "/clips";
  if (std::system(("sh " RTSPSERVER_CLIP_SCRIPT " " FFMPEG_PROGRAM " " + clips + " 20").c_str()) != 0)
    return 1;
  setenv("VK_RTSP_CLIPS", clips.c_str(), 1);

  miravant_player_log_config((dir + "/logs").c_str(), 0);
  if (miravant_player_init() != 0) return 1;
  miravant_player_register_callback(Callback);

  rtsptest::RtspScript script;
  if (!script.start()) return 1;
  for (const char* name : {"h264", "h265"}) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) ms.push_back(FirstPictureMs(script.url(name)));
    Report((std::string("rtsp ") + name).c_str(), ms);
  }
  if (startOnly) {
    miravant_player_release();
    script.stop();
    std::system(("rm -rf " + dir).c_str());
    return 0;
  }

  // RTMP: nginx fed by ffmpeg with the H.264 clip, looped, joined live.
  rtmptest::NginxPeer nginx(NGINX_PROGRAM, dir + "/nginx");
  if (nginx.start()) {
    pid_t feeder = rtmptest::spawnProcess(
        {FFMPEG_PROGRAM, "-nostdin", "-loglevel", "error", "-stream_loop", "-1", "-re", "-i",
         clips + "/h264.mov", "-an", "-c", "copy", "-f", "flv", nginx.url("cam")},
        dir + "/ffmpeg.log");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the publisher start
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) ms.push_back(FirstPictureMs(nginx.url("cam")));
    Report("rtmp h264", ms);
    rtmptest::stopProcess(feeder);
    nginx.stop();
  } else {
    std::printf("rtmp: nginx did not start\n");
  }
  miravant_player_release();

  // CPU: both receivers side by side on the same server.
  for (const char* name : {"h264", "h265"}) {
    const std::string url = script.url(name);
    pid_t ours = Spawn({"/proc/self/exe", "--client", url, std::to_string(cpuSeconds)});
    pid_t theirs = Spawn({FFMPEG_PROGRAM, "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp",
                          "-i", url, "-t", std::to_string(cpuSeconds), "-c", "copy", "-f", "null", "-"});
    rusage ro{}, rt{};
    int st = 0;
    wait4(ours, &st, 0, &ro);
    wait4(theirs, &st, 0, &rt);
    std::printf("rtsp %s CPU over %d s: layer %.3f s, ffmpeg -c copy %.3f s, ratio %.2f (goal <= 1.2)\n",
                name, cpuSeconds, CpuSeconds(ro), CpuSeconds(rt),
                CpuSeconds(rt) > 0 ? CpuSeconds(ro) / CpuSeconds(rt) : 0.0);
  }
  script.stop();
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
