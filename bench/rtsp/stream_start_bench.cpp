// Two figures of the RTSP and RTMP players, against real peers on loopback:
//   1. time from miravant_player_connect to the first picture (callback code
//      7), in key-frame intervals (the clips have one a second), for RTSP
//      H.264 and H.265 and RTMP H.264. As with a camera, every stream is live
//      and joined at a random moment: the RTSP server plays each clip as one
//      shared stream from its start, nginx is fed continuously by ffmpeg -re.
//      The RTSP connects are spread evenly over the key-frame interval (run i
//      of n at (i + u) / n of it after a key frame, u random, in a random
//      order), the RTMP ones follow a random delay of up to an interval;
//      seeded, the seed printed, --seed repeats it. The kinds alternate run
//      by run. A client joined between key frames must wait for the next
//      one, half an interval on average: so the RTSP connections go through
//      a relay here that notes when the first key frame's last packet
//      passes, which gives the phases and splits the figure into the wait for
//      the key frame (the session's set-up within it) and what the client
//      adds after it; the RTSP layer alone is timed the same way, beside the
//      next frame's first packet. Whether the player found the audio is read
//      from its log;
//   2. CPU time (user + system) of the RTSP client layer receiving a stream
//      beside `ffmpeg -rtsp_transport tcp -i URL -c copy -frames:v N -f null -`
//      receiving the same stream from the same server: both whole processes
//      (the layer in rtsp_layer_receive, which links nothing else), each
//      taking N video frames from its first key frame on, one after the
//      other (which side goes first switches every round), --cpu-runs
//      rounds (5 by default) per codec; both frame counts are checked every
//      run (a run where a side did not get N fails the bench). Printed as
//      median (range) per side and the ratio of the medians, goal <= 1.0;
//      each round also times both processes' start alone, and the ratio
//      of what is left after it is shown too.
// Run by run-stream-start-bench.sh under xvfb; never by ctest. With
// --start-only just the start-up figures are taken, with --cpu-only just the
// CPU ones; --runs N sets the number of start-up runs (9 by default).
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <rtspclient/rtspclient.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rtmpserver/nginx_peer.h"
#include "rtspserver/rtsp_script.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kIntervalMs = 1000;  // the clips' key-frame interval

std::mutex g_lock;
std::vector<std::pair<int, int>> g_calls;
std::map<int, Clock::time_point> g_firstPicture;

void Callback(int player, int type, int code, const char*) {
  if (type != 0) return;
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.push_back({player, code});
  if (code == 7 && !g_firstPicture.count(player)) g_firstPicture[player] = now;
}

bool FirstPictureAt(int player, Clock::time_point* t) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_firstPicture.find(player);
  if (it == g_firstPicture.end()) return false;
  *t = it->second;
  return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A loopback relay for one RTSP connection (interleaved over TCP) that notes
// when the last packet of the first video key frame from the server passes.
class KeyFrameRelay {
 public:
  KeyFrameRelay(int serverPort, bool h265) : m_serverPort(serverPort), m_h265(h265) {}
  ~KeyFrameRelay() { Stop(); }

  // Listens on a free loopback port; the address to give the player.
  bool Start(const std::string& path, std::string* url) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_listen, 1) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    *url = "rtsp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/" + path;
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int* fd : {&m_listen, &m_client, &m_server})
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
  }
  // When the first key frame was complete at the relay.
  bool KeyFrameAt(Clock::time_point* t) {
    std::lock_guard<std::mutex> g(m_lock);
    *t = m_keyDone;
    return m_haveKey;
  }
  // When the answer to PLAY passed (the session was set up).
  bool PlayAnsweredAt(Clock::time_point* t) {
    std::lock_guard<std::mutex> g(m_lock);
    *t = m_playAnswer;
    return m_havePlay;
  }
  // When the first packet of the video frame after it passed.
  bool NextFrameAt(Clock::time_point* t) {
    std::lock_guard<std::mutex> g(m_lock);
    *t = m_nextStart;
    return m_haveNext;
  }

 private:
  void Run() {
    pollfd p{m_listen, POLLIN, 0};
    while (!m_stop && poll(&p, 1, 50) <= 0) {
    }
    if (m_stop) return;
    m_client = accept(m_listen, nullptr, nullptr);
    m_server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(m_serverPort));
    if (m_client < 0 || m_server < 0 || connect(m_server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return;
    std::vector<uint8_t> buf(1 << 16);
    while (!m_stop) {
      pollfd fds[2] = {{m_client, POLLIN, 0}, {m_server, POLLIN, 0}};
      if (poll(fds, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
        if (n <= 0) return;
        const auto now = Clock::now();
        if (i == 0 && n >= 5 && memcmp(buf.data(), "PLAY ", 5) == 0) m_playSent = true;
        if (i == 1) Parse(buf.data(), size_t(n), now);
        if (!WriteAll(i == 0 ? m_server : m_client, buf.data(), size_t(n))) return;
      }
    }
  }
  static bool WriteAll(int fd, const uint8_t* d, size_t n) {
    while (n > 0) {
      const ssize_t w = write(fd, d, n);
      if (w <= 0) return false;
      d += w;
      n -= size_t(w);
    }
    return true;
  }
  // Server to client: RTSP answers and '$'-framed RTP packets.
  void Parse(const uint8_t* d, size_t n, Clock::time_point now) {
    if (m_haveNext) return;
    m_in.insert(m_in.end(), d, d + n);
    size_t at = 0;
    while (at < m_in.size()) {
      const uint8_t* b = m_in.data() + at;
      const size_t left = m_in.size() - at;
      if (b[0] == '$') {
        if (left < 4) break;
        const size_t len = (size_t(b[2]) << 8) | b[3];
        if (left < 4 + len) break;
        Rtp(b + 4, len, now);
        at += 4 + len;
      } else {
        const std::string text(reinterpret_cast<const char*>(b), left);
        const size_t end = text.find("\r\n\r\n");
        if (end == std::string::npos) break;
        size_t body = 0;
        const size_t cl = text.find("Content-Length:");
        if (cl != std::string::npos && cl < end) body = size_t(atol(text.c_str() + cl + 15));
        if (left < end + 4 + body) break;
        at += end + 4 + body;
        if (m_playSent && !m_havePlay) {
          std::lock_guard<std::mutex> g(m_lock);
          m_playAnswer = now;
          m_havePlay = true;
        }
      }
    }
    m_in.erase(m_in.begin(), m_in.begin() + long(at));
  }
  void Rtp(const uint8_t* b, size_t n, Clock::time_point now) {
    if (n < 12 || (b[0] >> 6) != 2 || (b[1] & 0x7F) != 96) return;  // video is type 96
    size_t h = 12 + 4 * size_t(b[0] & 0x0F);
    if ((b[0] & 0x10) && n >= h + 4) h += 4 + 4 * ((size_t(b[h + 2]) << 8) | b[h + 3]);
    if (n <= h + 3) return;
    const uint8_t* p = b + h;
    const uint32_t ts = (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
    if (m_haveKey) {
      if (ts != m_keyTs) {
        std::lock_guard<std::mutex> g(m_lock);
        m_nextStart = now;
        m_haveNext = true;
      }
      return;
    }
    bool key = false;
    if (m_h265) {
      int t = (p[0] >> 1) & 0x3F;
      if (t == 48 && n > h + 4) t = (p[4] >> 1) & 0x3F;  // aggregation: its first unit
      if (t == 49) t = p[2] & 0x3F;                      // fragment
      key = t >= 16 && t <= 21;
    } else {
      int t = p[0] & 0x1F;
      if (t == 24) t = p[3] & 0x1F;  // STAP-A: its first unit
      if (t == 28) t = p[1] & 0x1F;  // FU-A
      key = t == 5;
    }
    if (key) {
      m_inKey = true;
      m_keyTs = ts;
    }
    if (m_inKey && (b[1] & 0x80)) {  // marker: the access unit is complete
      std::lock_guard<std::mutex> g(m_lock);
      m_keyDone = now;
      m_haveKey = true;
    }
  }

  const int m_serverPort;
  const bool m_h265;
  int m_listen = -1, m_client = -1, m_server = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<uint8_t> m_in;
  bool m_inKey = false;
  uint32_t m_keyTs = 0;
  std::mutex m_lock;
  std::atomic<bool> m_playSent{false};
  bool m_havePlay = false, m_haveKey = false, m_haveNext = false;
  Clock::time_point m_playAnswer, m_keyDone, m_nextStart;
};

struct Run {
  double total = -1;  // connect to first picture, ms; -1 none
  double wait = -1;   // connect to the key frame complete at the relay
  double setup = -1;  // connect to the answer to PLAY at the relay
  double after = -1;  // that key frame to the first picture
  double sinceNext = -9999;  // the layer: the next frame's first packet to its hand-over
  int player = 0;
  bool haveKey = false;  // the key frame's time at the relay
  Clock::time_point key;
};

// Phases of the key-frame interval to connect at, spread evenly over it: run
// i of n at (i + u) / n, u random, in a random order.
std::vector<double> EvenPhases(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back((i + u(rng)) / n);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// Sleeps until the next moment at `phase` of the interval after a key frame
// that reached the socket at `anchor` (at least 50 ms from now, for the last
// connection to close); the key frames follow each other a key-frame
// interval apart, in real time.
void WaitForPhase(Clock::time_point anchor, double phase) {
  const double since = Ms(Clock::now() - anchor);
  const double k = std::ceil((since + 50 - phase * kIntervalMs) / kIntervalMs);
  std::this_thread::sleep_until(
      anchor + std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double, std::milli>((k + phase) * kIntervalMs)));
}

// Connects to `url`, waits (up to 20 s) for the first picture, disconnects.
Run Measure(const std::string& url, KeyFrameRelay* relay) {
  Run r;
  const auto t0 = Clock::now();
  const int id = miravant_player_connect(url.c_str(), 0, 0);
  r.player = id;
  Clock::time_point pic;
  while (id > 0 && !FirstPictureAt(id, &pic) && Clock::now() - t0 < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (id > 0 && FirstPictureAt(id, &pic)) {
    r.total = Ms(pic - t0);
    Clock::time_point key;
    if (relay && relay->KeyFrameAt(&key)) {
      r.wait = Ms(key - t0);
      r.after = Ms(pic - key);
      r.haveKey = true;
      r.key = key;
    }
    Clock::time_point play;
    if (relay && relay->PlayAnsweredAt(&play)) r.setup = Ms(play - t0);
  }
  if (id > 0) miravant_player_disconnect(id);
  return r;
}

// The RTSP layer alone through the relay: connect to its first key frame
// handed on, and the relay's key frame to that hand-over.
Run MeasureLayer(const std::string& url, KeyFrameRelay* relay) {
  struct First {
    std::mutex lock;
    bool got = false;
    Clock::time_point at;
  } first;
  Run r;
  const auto t0 = Clock::now();
  RTSP_HANDLE h = RTSP_Connect(url.c_str(), "", "", "tcp");
  if (!h) return r;
  RTSP_RegisteCallback(
      h, [](RTSP_HANDLE, int, void*) {},
      [](RTSP_HANDLE, int kind, const void*, int, uint32_t, uint32_t, const QbmpStreamMeta*, void* u) {
        First* f = static_cast<First*>(u);
        std::lock_guard<std::mutex> g(f->lock);
        if (kind == QBMP_DATA_VIDEO_KEY && !f->got) {
          f->got = true;
          f->at = Clock::now();
        }
      },
      &first);
  Clock::time_point out;
  bool got = false;
  while (!got && Clock::now() - t0 < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> g(first.lock);
    got = first.got;
    out = first.at;
  }
  RTSP_Close(h);
  Clock::time_point key;
  if (got) {
    r.total = Ms(out - t0);
    if (relay->KeyFrameAt(&key)) {
      r.wait = Ms(key - t0);
      r.after = Ms(out - key);
      r.haveKey = true;
      r.key = key;
    }
    Clock::time_point next;
    if (relay->NextFrameAt(&next)) r.sinceNext = Ms(out - next);
  }
  return r;
}

struct Stats {
  double median = 0, min = 0, max = 0;
  size_t n = 0;
};
// Of the values at or above `least` (lower ones mark a run without the figure).
Stats Of(std::vector<double> v, double least = 0) {
  Stats s;
  v.erase(std::remove_if(v.begin(), v.end(), [&](double x) { return x < least; }), v.end());
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.n = v.size();
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  s.min = v.front();
  s.max = v.back();
  return s;
}

// Players whose stream information, as logged by the RTSP player, named an
// audio codec.
std::map<int, bool> AudioFound(const std::string& logDir) {
  std::map<int, bool> found;
  DIR* d = opendir(logDir.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    std::ifstream in(logDir + "/" + e->d_name);
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find("[CRtspPlayer::FrameCallback], player:");
      const size_t audio = line.find("audio:");
      if (at == std::string::npos || audio == std::string::npos) continue;
      const int player = atoi(line.c_str() + at + 37);
      found[player] = found[player] || atoi(line.c_str() + audio + 6) > 0;
    }
  }
  closedir(d);
  return found;
}

FILE* g_out = stdout;  // the figures; the player's own log lines go elsewhere

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

void Report(const std::string& name, const std::vector<Run>& runs, const std::string& logDir,
            bool relayed, bool layer = false) {
  std::vector<double> total, wait, after, setup;
  for (auto& r : runs) {
    total.push_back(r.total);
    wait.push_back(r.wait);
    after.push_back(r.after);
    setup.push_back(r.setup);
  }
  const Stats t = Of(total);
  const char* what = layer ? "connect to the layer's first key frame" : "connect to first picture";
  if (t.n < runs.size())
    std::fprintf(g_out, "%s: %zu of %zu connections gave no picture within 20 s\n", name.c_str(),
                runs.size() - t.n, runs.size());
  if (t.n == 0) return;
  std::fprintf(g_out, "%s: %s, median %.0f ms (%.0f-%.0f) over %zu = %.2f (%.2f-%.2f) "
              "key-frame intervals\n",
              name.c_str(), what, t.median, t.min, t.max, t.n, t.median / kIntervalMs, t.min / kIntervalMs,
              t.max / kIntervalMs);
  if (layer) {
    const Stats a = Of(after);
    std::fprintf(g_out, "  the layer after the key frame's last packet at the socket: median %.0f ms "
                        "(%.0f-%.0f) over %zu\n", a.median, a.min, a.max, a.n);
    std::vector<double> next;
    for (auto& r : runs) next.push_back(r.sinceNext);
    const Stats n = Of(next, -9000);
    if (n.n)
      std::fprintf(g_out, "  its hand-over after the next frame's first packet: median %.1f ms "
                          "(%.1f-%.1f) over %zu\n", n.median, n.min, n.max, n.n);
    return;
  }
  if (relayed) {
    const Stats w = Of(wait), a = Of(after), u = Of(setup);
    std::fprintf(g_out, "  waiting for the next key frame (connect to its last packet at the socket): median "
                "%.0f ms (%.0f-%.0f)\n  the client after that key frame (to the first picture): "
                "median %.0f ms (%.0f-%.0f) over %zu\n",
                w.median, w.min, w.max, a.median, a.min, a.max, a.n);
    std::fprintf(g_out, "  the session's set-up within the wait (connect to the answer to PLAY): "
                        "median %.0f ms (%.0f-%.0f)\n", u.median, u.min, u.max);
    const auto audio = AudioFound(logDir);
    int with = 0;
    for (auto& r : runs) with += audio.count(r.player) && audio.at(r.player);
    std::fprintf(g_out, "  audio found by the player in %d of %zu connections\n", with, runs.size());
  }
}

double CpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

// Starts args[0] with standard output and error into `out`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t p = fork();
  if (p == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return p;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The last "key=<number>" line of a text, -1 when none.
long LastValue(const std::string& text, const std::string& key) {
  long v = -1;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) v = atol(line.c_str() + key.size() + 1);
  return v;
}

// Runs args to its end (killed after limit_s): its CPU seconds (user +
// system), or -1 when it had to be killed; *status its wait status.
double Timed(const std::vector<std::string>& args, const std::string& out, int limit_s, int* status) {
  const auto t0 = Clock::now();
  const pid_t pid = Spawn(args, out);
  rusage ru{};
  for (;;) {
    const pid_t w = wait4(pid, status, WNOHANG, &ru);
    if (w == pid) return CpuSeconds(ru);
    if (w < 0) return -1;
    if (Clock::now() - t0 > std::chrono::seconds(limit_s)) {
      kill(pid, SIGKILL);
      wait4(pid, status, 0, &ru);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One side of the CPU comparison, a whole process that takes `frames` video
// frames of `url`: its CPU seconds (user + system), or -1 when it failed or
// did not get exactly that many frames (what it got is printed).
double CpuRun(bool layer, const std::string& url, long frames, const std::string& dir) {
  const std::string out = dir + (layer ? "/layer.out" : "/ffmpeg.out");
  const std::string progress = dir + "/ffmpeg.progress";
  std::remove(progress.c_str());
  const int limit = int(frames / 25) + 30;
  std::vector<std::string> args;
  if (layer)
    args = {LAYER_RECEIVE_PROGRAM, url, std::to_string(frames), std::to_string(limit)};
  else
    args = {FFMPEG_PROGRAM, "-nostdin", "-loglevel", "error", "-progress", progress,
            "-rtsp_transport", "tcp", "-i", url, "-c", "copy", "-frames:v", std::to_string(frames),
            "-f", "null", "-"};
  int st = 0;
  const double cpu = Timed(args, out, limit + 10, &st);
  if (cpu < 0) {
    std::fprintf(g_out, "  %s did not end within %d s\n", layer ? "layer" : "ffmpeg", limit + 10);
    return -1;
  }
  const std::string text = ReadText(out);
  long got = -1;
  if (layer) {
    const size_t at = text.find("video ");
    if (at != std::string::npos) got = atol(text.c_str() + at + 6);
  } else {
    const std::string p = ReadText(progress);
    if (p.find("progress=end") != std::string::npos) got = LastValue(p, "frame");
  }
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || got != frames) {
    std::fprintf(g_out, "  %s: %ld of %ld video frames, exit status %d\n%s", layer ? "layer" : "ffmpeg",
                 got, frames, WIFEXITED(st) ? WEXITSTATUS(st) : -1, text.c_str());
    return -1;
  }
  return cpu;
}

// The start of a side's process alone (`rtsp_layer_receive --start`,
// `ffmpeg -version`): its CPU seconds, -1 when it failed.
double StartRun(bool layer, const std::string& dir) {
  int st = 0;
  const double cpu = layer ? Timed({LAYER_RECEIVE_PROGRAM, "--start"}, dir + "/start.out", 30, &st)
                           : Timed({FFMPEG_PROGRAM, "-hide_banner", "-version"}, dir + "/start.out", 30, &st);
  return cpu >= 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? cpu : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool startOnly = false, cpuOnly = false;
  int runs = 9, cpuRuns = 5;
  unsigned seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--start-only") {
      startOnly = true;
    } else if (a == "--cpu-only") {
      cpuOnly = true;
    } else if (a == "--cpu-runs" && i + 1 < argc) {
      cpuRuns = std::max(1, atoi(argv[++i]));
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, atoi(argv[++i]));
    } else if (a == "--seed" && i + 1 < argc) {
      seed = unsigned(strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: %s [--start-only | --cpu-only] [--runs N] [--cpu-runs N] [--seed S]\n",
                   argv[0]);
      return 2;
    }
  }
  if (startOnly && cpuOnly) {
    std::fprintf(stderr, "--start-only and --cpu-only exclude each other\n");
    return 2;
  }
  const long cpuFrames = 375;  // 15 s of the 25 fps clips
  std::fprintf(g_out, "%u cores, load average at start: %s\n",
               std::thread::hardware_concurrency(), LoadAverage().c_str());
  if (!cpuOnly) std::fprintf(g_out, "seed %u, %d runs of each kind\n", seed, runs);
  std::fflush(g_out);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> delay(0, kIntervalMs);

  // Clips with a key frame a second, long enough that the live streams
  // outlast every run (each start-up run at most ~1 s delay + 20 s wait,
  // mostly ~2 s; each CPU run its frames and the sides' start).
  char tmpl[] = "/tmp/stream-start-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // The player prints its log lines on stdout too: keep them apart.
  g_out = fdopen(dup(1), "w");
  if (!g_out || !freopen((dir + "/stdout.log").c_str(), "w", stdout)) return 1;
  const std::string clips = dir + "/clips";
  const int clipSeconds = 30 + (cpuOnly ? 0 : runs * 3 * 4 + runs * 2 * 3) +
                          (startOnly ? 0 : cpuRuns * 2 * 2 * int(cpuFrames / 25 + 5));
  if (std::system(("sh " RTSPSERVER_CLIP_SCRIPT " " FFMPEG_PROGRAM " " + clips + " " +
                   std::to_string(clipSeconds)).c_str()) != 0) {
    std::fprintf(g_out, "the clips were not made\n");
    return 1;
  }
  setenv("VK_RTSP_CLIPS", clips.c_str(), 1);

  rtsptest::RtspScript script;
  if (!script.start({}, 30000, true)) {
    std::fprintf(g_out, "the RTSP server did not start\n");
    return 1;
  }
  if (!cpuOnly) {
    const std::string logDir = dir + "/logs";
    miravant_player_log_config(logDir.c_str(), 1);
    if (miravant_player_init() != 0) return 1;
    miravant_player_register_callback(Callback);

    rtmptest::NginxPeer nginx(NGINX_PROGRAM, dir + "/nginx");
    pid_t feeder = -1;
    if (nginx.start()) {
      feeder = rtmptest::spawnProcess(
          {FFMPEG_PROGRAM, "-nostdin", "-loglevel", "error", "-stream_loop", "-1", "-re", "-i",
           clips + "/h264.mov", "-an", "-c", "copy", "-f", "flv", nginx.url("cam")},
          dir + "/ffmpeg.log");
    } else {
      std::fprintf(g_out, "rtmp: nginx did not start\n");
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the publisher start

    // Where each RTSP stream's key frames fall: one connection of the layer
    // alone per stream, not counted, notes one at the socket; the runs keep
    // it up to date. The RTMP connects follow a random delay instead.
    RTSP_Init(0, dir.c_str(), "rtsp_layer.log");
    std::map<std::string, Clock::time_point> anchor;
    for (const char* mount : {"h264", "h265"}) {
      KeyFrameRelay relay(script.port(), std::string(mount) == "h265");
      std::string url;
      if (!relay.Start(mount, &url)) return 1;
      const Run r = MeasureLayer(url, &relay);
      relay.Stop();
      if (!r.haveKey) {
        std::fprintf(g_out, "rtsp %s: no key frame within 20 s\n", mount);
        return 1;
      }
      anchor[mount] = r.key;
    }
    std::map<std::string, std::vector<double>> phases;
    for (const char* kind : {"rtsp h264", "rtsp h265", "rtsp h264 layer", "rtsp h265 layer"})
      phases[kind] = EvenPhases(runs, rng);
    auto Relayed = [&](const std::string& kind, int round, bool layerOnly) {
      const std::string mount = kind.find("h265") != std::string::npos ? "h265" : "h264";
      WaitForPhase(anchor[mount], phases[kind][size_t(round)]);
      KeyFrameRelay relay(script.port(), mount == "h265");
      std::string url;
      Run r;
      if (relay.Start(mount, &url)) r = layerOnly ? MeasureLayer(url, &relay) : Measure(url, &relay);
      relay.Stop();
      if (r.haveKey) anchor[mount] = r.key;
      return r;
    };

    // Alternating kinds: each round starts with the next kind.
    const std::vector<std::string> kinds = {"rtsp h264", "rtsp h265", "rtmp h264"};
    std::map<std::string, std::vector<Run>> results;
    for (int round = 0; round < runs; ++round) {
      for (size_t k = 0; k < kinds.size(); ++k) {
        const std::string& kind = kinds[(k + size_t(round)) % kinds.size()];
        if (kind.rfind("rtmp", 0) == 0) {
          if (feeder < 0) continue;
          std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay(rng)));
          results[kind].push_back(Measure(nginx.url("cam"), nullptr));
          continue;
        }
        results[kind].push_back(Relayed(kind, round, false));
      }
    }
    if (feeder > 0) rtmptest::stopProcess(feeder);
    nginx.stop();
    miravant_player_release();
    for (auto& kind : kinds)
      if (results.count(kind)) Report(kind, results[kind], logDir, kind.rfind("rtsp", 0) == 0);

    // The RTSP layer alone, the codecs alternating: what of the client's time
    // after the key frame is the layer's.
    std::map<std::string, std::vector<Run>> layer;
    for (int round = 0; round < runs; ++round) {
      for (int k = 0; k < 2; ++k) {
        const std::string kind = (k + round) % 2 ? "rtsp h265 layer" : "rtsp h264 layer";
        layer[kind].push_back(Relayed(kind, round, true));
      }
    }
    RTSP_UnInit();
    for (auto& kv : layer) Report(kv.first, kv.second, logDir, true, true);
  }  // the start-up figures

  if (!startOnly) {
    // CPU: the layer and ffmpeg each take the same number of frames of the
    // same live stream, one after the other, whole processes on the same
    // cores; which goes first switches every round, and so does the codec.
    std::map<std::string, std::vector<double>> cpu;  // "<codec> layer" / "<codec> ffmpeg"
    const char* codecs[] = {"h264", "h265"};
    for (int round = 0; round < cpuRuns; ++round) {
      for (int c = 0; c < 2; ++c) {
        const std::string name = codecs[(c + round) % 2];
        for (int k = 0; k < 2; ++k) {
          const bool layer = (k + round) % 2 == 0;
          const double s = CpuRun(layer, script.url(name), cpuFrames, dir);
          if (s < 0) {
            std::fprintf(g_out, "rtsp %s CPU: round %d, the %s run failed; no figures\n", name.c_str(),
                         round + 1, layer ? "layer" : "ffmpeg");
            script.stop();
            return 1;
          }
          cpu[name + (layer ? " layer" : " ffmpeg")].push_back(s);
        }
      }
      // Both sides' start alone, in the round's order: the whole-process
      // figures hold it, and ffmpeg loads more libraries than the layer.
      for (int k = 0; k < 2; ++k) {
        const bool layer = (k + round) % 2 == 0;
        const double s = StartRun(layer, dir);
        if (s < 0) {
          std::fprintf(g_out, "the %s's start alone failed; no figures\n", layer ? "layer" : "ffmpeg");
          script.stop();
          return 1;
        }
        cpu[layer ? "start layer" : "start ffmpeg"].push_back(s);
      }
    }
    const Stats ls = Of(cpu["start layer"]), fs = Of(cpu["start ffmpeg"]);
    for (const char* name : codecs) {
      const std::vector<double>& l = cpu[std::string(name) + " layer"];
      const std::vector<double>& f = cpu[std::string(name) + " ffmpeg"];
      std::vector<double> ratio;
      for (size_t i = 0; i < l.size(); ++i) ratio.push_back(l[i] / f[i]);
      const Stats sl = Of(l), sf = Of(f), sr = Of(ratio);
      std::fprintf(g_out,
                   "rtsp %s CPU (user + system) for %ld video frames each, both sides whole processes, "
                   "%zu rounds, frame counts equal every run:\n"
                   "  layer (rtsp_layer_receive)  median %.3f s (%.3f-%.3f)\n"
                   "  ffmpeg -c copy -f null      median %.3f s (%.3f-%.3f)\n"
                   "  ratio of the medians %.2f, per round median %.2f (%.2f-%.2f) (goal <= 1.0)\n"
                   "  after the process start (the medians less the start's): %.2f\n",
                   name, cpuFrames, sl.n, sl.median, sl.min, sl.max, sf.median, sf.min, sf.max,
                   sl.median / sf.median, sr.median, sr.min, sr.max,
                   (sl.median - ls.median) / (sf.median - fs.median));
    }
    std::fprintf(g_out,
                 "process start alone: layer median %.3f s (%.3f-%.3f), ffmpeg -version %.3f s (%.3f-%.3f)\n",
                 ls.median, ls.min, ls.max, fs.median, fs.min, fs.max);
  }
  script.stop();
  std::fflush(g_out);
  std::fprintf(g_out, "load average at the end: %s\n", LoadAverage().c_str());
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
