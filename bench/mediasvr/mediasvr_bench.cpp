// Two figures for the media-server client, each against its yardstick in one
// run (results on standard error; the library's diagnostic lines go to
// standard output, which the script sends to a file):
//   throughput  MB/s from the stand-in server through network thread, worker
//               and poller (pacing off), beside a plain TCP receive of the
//               same bytes; the ratio.
//   streams     sixteen paced 720p25 streams at 2 Mbit/s, polled as the
//               facade does (1 ms sleep per pass): CPU per stream and whether
//               any incoming list grows. The server runs in a child process
//               so only the client's CPU is counted.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mediaserver/standin_media_server.h"
#include "ms_client.h"
#include "ms_protocol.h"
#include "ms_tuning.h"
#include "vkMediaSvrPlayer2/vk_media_player.h"
#include "vkos/vkos.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

mstest::StreamSource Synthetic(size_t frames, size_t key_bytes, size_t frame_bytes, bool paced, int loops) {
  mstest::StreamSource s;
  s.codec = 1;
  s.header = std::string("\0\0\0\1\x67\x42\x00\x1f\0\0\0\1\x68\xce", 14);
  for (size_t i = 0; i < frames; ++i) {
    mstest::StreamSource::Unit u;
    u.key = i % 25 == 0;
    u.payload.assign(u.key ? key_bytes : frame_bytes, static_cast<char>(0x40 + i % 7));
    u.payload[0] = u.key ? 0x65 : 0x41;
    s.units.push_back(std::move(u));
  }
  s.fps = 25;
  s.paced = paced;
  s.loops = loops;
  return s;
}

size_t WireBytes(const mstest::StreamSource& s) {
  size_t n = vkms::PackStreamHeader(std::string(1, 1) + s.header).size();
  for (auto& u : s.units) n += 17 + u.payload.size();
  return n;
}

// Plain TCP: ask for the stream and read every byte, doing nothing with it.
double PlainTcp(const mstest::StreamSource& src) {
  mstest::StandinMediaServer server;
  server.setSource(src);
  if (!server.start()) return 0;
  const size_t total = WireBytes(src) + vkms::PackOpenReply(vkms::OpenReply{0, 1, "accepted"}).size();
  int err = 0;
  int fd = vkos::tcpConnect("127.0.0.1", server.port(), 5000, &err);
  vkms::OpenRequest req;
  req.stream_id = "bench";
  req.mode = 1;
  const std::string open = vkms::PackOpenRequest(req);
  vkos::sendAll(fd, open.data(), open.size(), 5000);
  std::vector<uint8_t> buf(vkms::kDataBufferSize);
  size_t got = 0;
  Clock::time_point first;
  while (got < total) {
    ssize_t n = vkos::recvSome(fd, buf.data(), buf.size());
    if (n <= 0) break;
    if (got == 0) first = Clock::now();
    got += static_cast<size_t>(n);
  }
  const double secs = Seconds(Clock::now() - first);
  vkos::closeSocket(fd);
  server.stop();
  return got / secs / 1e6;
}

double Client(const mstest::StreamSource& src) {
  mstest::StandinMediaServer server;
  server.setSource(src);
  if (!server.start()) return 0;
  const int h = vk_media_player_connect(server.descriptor("bench").c_str());
  std::vector<uint8_t> buf(1 << 20);
  size_t frames = 0;
  Clock::time_point first;
  while (frames < src.units.size()) {
    int len = static_cast<int>(buf.size()), codec, type, ts, event;
    float r1, r2;
    if (vk_media_player_get_media_data(h, buf.data(), len, codec, type, ts, event, r1, r2)) {
      if (frames == 0) first = Clock::now();
      ++frames;
    } else if (event == 2) {
      break;
    } else {
      // Nothing ready: let the network thread and the worker run rather
      // than hold the locks they need.
      std::this_thread::yield();
    }
  }
  const double secs = Seconds(Clock::now() - first);
  vk_media_player_disconnect(h);
  server.stop();
  return WireBytes(src) / secs / 1e6;
}

int Throughput(int rounds) {
  vkms::Tune().pacingOff = true;
  const auto src = Synthetic(2000, 100000, 100000, false, 1);
  double best_tcp = 0, best_client = 0;
  for (int i = 0; i < rounds; ++i) {
    best_tcp = std::max(best_tcp, PlainTcp(src));
    best_client = std::max(best_client, Client(src));
  }
  fprintf(stderr, "throughput: %zu frames of 100000 bytes, best of %d\n", src.units.size(), rounds);
  fprintf(stderr, "  plain TCP receive   %8.1f MB/s\n", best_tcp);
  fprintf(stderr, "  media-server client %8.1f MB/s (network thread, worker, poller; pacing off)\n", best_client);
  fprintf(stderr, "  ratio %.2f (goal >= 0.5)\n", best_client / best_tcp);
  return 0;
}

// CPU seconds of this process's threads by name (from /proc).
std::map<std::string, double> ThreadCpu() {
  std::map<std::string, double> out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
      std::string line;
      std::getline(in, line);
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string name = line.substr(open + 1, close - open - 1);
      std::istringstream rest(line.substr(close + 2));
      std::string f;
      double ut = 0, st = 0;
      for (int i = 3; i <= 15 && rest >> f; ++i) {
        if (i == 14) ut = atof(f.c_str());
        if (i == 15) st = atof(f.c_str());
      }
      out[name] += (ut + st) / tick;
    }
    closedir(d);
  }
  return out;
}

int Streams(int count, int seconds) {
  // 2 Mbit/s at 25 frames/s: 10000 bytes a frame on average, a key frame
  // every 25 of four times the size of the others.
  const size_t other = 2000000 / 8 / 28, key = other * 4;
  int ports[2];
  if (pipe(ports) < 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    mstest::StandinMediaServer server;
    server.setSource(Synthetic(250, key, other, true, 0));
    uint16_t port = server.start() ? server.port() : 0;
    if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
    for (;;) pause();
  }
  uint16_t port = 0;
  if (read(ports[0], &port, sizeof port) != sizeof port || port == 0) return 1;
  char head[16];
  snprintf(head, sizeof head, "2%04X", port - 1);
  std::vector<int> handles;
  for (int i = 0; i < count; ++i)
    handles.push_back(vk_media_player_connect((std::string(head) + "000100007F:cam" + std::to_string(1000 + i)).c_str()));
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> frames{0};
  std::vector<std::thread> pollers;
  for (int h : handles)
    pollers.emplace_back([&, h] {
      std::vector<uint8_t> buf(1 << 20);
      while (!stop) {
        int len = static_cast<int>(buf.size()), codec, type, ts, event;
        float r1, r2;
        if (vk_media_player_get_media_data(h, buf.data(), len, codec, type, ts, event, r1, r2)) ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  // Warm-up until the pacing has settled, then measure.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  rusage r0{}, r1{};
  getrusage(RUSAGE_SELF, &r0);
  const auto c0 = ThreadCpu();
  const auto t0 = Clock::now();
  const uint64_t f0 = frames;
  size_t max_first = 0, max_second = 0;
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool second = Clock::now() - t0 > std::chrono::seconds(seconds) / 2;
    for (int h : handles) {
      size_t n = vkms::Client()->IncomingCount(h);
      (second ? max_second : max_first) = std::max(second ? max_second : max_first, n);
    }
  }
  getrusage(RUSAGE_SELF, &r1);
  const auto c1 = ThreadCpu();
  auto share_of = [&](const char* name) {
    auto a = c0.find(name), b = c1.find(name);
    return (a == c0.end() || b == c1.end()) ? 0.0 : b->second - a->second;
  };
  const double wall = Seconds(Clock::now() - t0);
  const uint64_t delivered = frames - f0;
  stop = true;
  for (auto& t : pollers) t.join();
  auto cpu = [](const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
  };
  const double share = (cpu(r1) - cpu(r0)) / wall;
  int states = 0;
  for (int h : handles) states += vk_media_player_get_connect_result(h) == 0;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  fprintf(stderr, "streams: %d paced 25 fps streams at 2 Mbit/s for %.1f s, %d connected\n", count, wall, states);
  fprintf(stderr, "  frames delivered %.1f /s per stream (25 expected)\n", delivered / wall / count);
  fprintf(stderr, "  client CPU %.2f%% of a core in all, %.3f%% per stream (goal < 1%%; pollers included)\n",
          share * 100, share * 100 / count);
  const double lib = (share_of("vkms-net") + share_of("vkms-worker")) / wall;
  fprintf(stderr, "  library threads (network, worker) %.3f%% per stream; the rest is the pollers' 1 ms wake-ups\n",
          lib * 100 / count);
  fprintf(stderr, "  largest incoming list: %zu in the first half, %zu in the second (no growth when equal or smaller)\n",
          max_first, max_second);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!vk_media_player_init("bench", "1")) return 1;
  if (mode == "throughput") return Throughput(argc > 2 ? atoi(argv[2]) : 3);
  if (mode == "streams") return Streams(argc > 2 ? atoi(argv[2]) : 16, argc > 3 ? atoi(argv[3]) : 20);
  fprintf(stderr, "usage: mediasvr_bench throughput [rounds] | streams [count] [seconds]\n");
  return 2;
}
