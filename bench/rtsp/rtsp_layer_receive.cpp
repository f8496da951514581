// The RTSP client layer alone as a whole process, the side stream_start_bench
// measures beside `ffmpeg -rtsp_transport tcp -i URL -c copy -frames:v N -f
// null -`: receives URL over TCP and counts video frames from the first key
// frame on (ffmpeg's stream copy skips those before it too), stops after N of
// them and prints "video N audio M" on standard output. Fails when the N
// frames did not come within the time limit.
//   rtsp_layer_receive URL N [limit_seconds]
//   rtsp_layer_receive --start      (starts and ends, for the start-up's cost)
#include <rtspclient/rtspclient.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct Count {
  std::mutex lock;
  std::condition_variable done;
  long want = 0;
  long video = 0;  // from the first key frame on
  long audio = 0;
  bool ended = false;  // the connection failed or ended
};

}  // namespace

int main(int argc, char** argv) {
  // The process's start alone (libraries loaded, nothing received), which
  // the bench takes off the whole-process figure as it does ffmpeg's.
  if (argc == 2 && std::string(argv[1]) == "--start") return 0;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL FRAMES [limit_seconds]\n", argv[0]);
    return 2;
  }
  Count c;
  c.want = std::atol(argv[2]);
  const int limit = argc > 3 ? std::atoi(argv[3]) : 60;
  if (c.want <= 0) return 2;
  RTSP_Init(0, "/tmp", "rtsp_layer_receive.log");
  RTSP_HANDLE h = RTSP_Connect(argv[1], "", "", "tcp");
  if (!h) return 1;
  RTSP_RegisteCallback(
      h,
      [](RTSP_HANDLE, int event, void* u) {
        if (event == RTSP_EVENT_CONNECTED) return;
        Count* c = static_cast<Count*>(u);
        std::lock_guard<std::mutex> g(c->lock);
        c->ended = true;
        c->done.notify_all();
      },
      [](RTSP_HANDLE, int kind, const void*, int, uint32_t, uint32_t, const QbmpStreamMeta*, void* u) {
        Count* c = static_cast<Count*>(u);
        std::lock_guard<std::mutex> g(c->lock);
        if (kind == 0) {
          ++c->audio;
          return;
        }
        if (c->video >= c->want || (c->video == 0 && kind != 1)) return;
        if (++c->video == c->want) c->done.notify_all();
      },
      &c);
  long video = 0, audio = 0;
  {
    std::unique_lock<std::mutex> g(c.lock);
    c.done.wait_for(g, std::chrono::seconds(limit), [&] { return c.video >= c.want || c.ended; });
    video = c.video;
    audio = c.audio;
  }
  RTSP_Close(h);
  RTSP_UnInit();
  std::printf("video %ld audio %ld\n", video, audio);
  return video == c.want ? 0 : 1;
}
