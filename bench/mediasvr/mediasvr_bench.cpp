// Two figures for the media-server client (results on standard error; the library's diagnostic lines go to
// standard output, which the script sends to a file):
//   throughput  one run of one side: MB/s of one stream from the in-process
//               stand-in server, either through network thread, worker and
//               poller (pacing off) or read by a plain TCP receive of the
//               same bytes; run-mediasvr-bench.sh alternates the sides.
//   streams     sixteen paced 720p25 streams at 2 Mbit/s, polled as the
//               facade does (1 ms sleep per pass): CPU per stream and whether
//               any incoming list grows. The server runs in a child process
//               so only the client's CPU is counted.
#include <signal.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// CPU seconds of the whole process (every thread, the in-process server's too).
double ProcessCpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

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
  size_t n = 0;
  for (auto& u : s.units) n += 17 + u.payload.size();
  return vkms::PackStreamHeader(std::string(1, 1) + s.header).size() + n * static_cast<size_t>(s.loops);
}

size_t Frames(const mstest::StreamSource& s) { return s.units.size() * static_cast<size_t>(s.loops); }

// One measured run of one side. Both sides ask the same in-process stand-in
// server for the same stream and are timed the same way: from the connect
// until the last byte (plain TCP) or the last frame (the client) is in. The
// caller checks the counts.
struct Run {
  double secs = 0;
  size_t bytes = 0;   // read from the socket (tcp) or delivered frame bytes (client)
  size_t frames = 0;  // frames delivered (client)
  size_t dropped = 0;  // frames the client dropped for want of room
  size_t bad = 0;      // delivered frames not as sent
  double cpu = 0;      // process CPU seconds over the run
};

// Plain TCP: ask for the stream and recv() every byte into one buffer,
// doing nothing with it.
Run PlainTcp(const mstest::StreamSource& src, int limit_ms) {
  Run run;
  mstest::StandinMediaServer server;
  server.setSource(src);
  if (!server.start()) return run;
  const size_t total = WireBytes(src) + vkms::PackOpenReply(vkms::OpenReply{0, 1, "accepted"}).size();
  vkms::OpenRequest req;
  req.stream_id = "bench";
  req.mode = 1;
  const std::string open = vkms::PackOpenRequest(req);
  std::vector<uint8_t> buf(vkms::kDataBufferSize);
  const double c0 = ProcessCpu();
  const auto t0 = Clock::now();
  int err = 0;
  int fd = vkos::tcpConnect("127.0.0.1", server.port(), 5000, &err);
  if (fd < 0) return run;
  // A stalled server ends the run instead of hanging it.
  timeval tv{limit_ms / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  vkos::sendAll(fd, open.data(), open.size(), 5000);
  while (run.bytes < total) {
    ssize_t n = vkos::recvSome(fd, buf.data(), buf.size());
    if (n <= 0) break;
    run.bytes += static_cast<size_t>(n);
  }
  run.secs = Seconds(Clock::now() - t0);
  run.cpu = ProcessCpu() - c0;
  vkos::closeSocket(fd);
  server.stop();
  return run;
}

// Every delivered frame is checked against what the caller must get: a start
// code and the payload, with the parameter sets in front of a key frame.
Run Client(const mstest::StreamSource& src, int limit_ms) {
  Run run;
  mstest::StandinMediaServer server;
  server.setSource(src);
  if (!server.start()) return run;
  std::vector<uint8_t> buf(1 << 20);
  const size_t total = Frames(src);
  const double c0 = ProcessCpu();
  const auto t0 = Clock::now();
  const auto limit = t0 + std::chrono::milliseconds(limit_ms);
  const int h = vk_media_player_connect(server.descriptor("bench").c_str());
  size_t polls = 0;
  for (;;) {
    int len = static_cast<int>(buf.size()), codec, type, ts, event;
    float r1, r2;
    if (vk_media_player_get_media_data(h, buf.data(), len, codec, type, ts, event, r1, r2)) {
      ++run.frames;
      run.bytes += static_cast<size_t>(len);
      const size_t want = 4 + src.units[0].payload.size() + (type == 1 ? src.header.size() : 0);
      if (static_cast<size_t>(len) != want || buf[3] != 1 || (type == 1 && buf[4] != 0x67) ||
          (type != 1 && buf[4] != 0x41))
        ++run.bad;
      if (run.frames == total) break;
    } else if (event == 2) {
      break;
    } else {
      // Nothing ready: the caller sleeps a moment, as the plain TCP reader
      // sleeps in recv(), rather than spin on a core the network thread and
      // the worker need (the API has no blocking wait; the facade sleeps
      // 1 ms, which would cap this at 1000 frames a second). Frames dropped
      // for want of room never come: the run ends when every frame was
      // delivered or dropped.
      if (++polls % 64 == 0 && (run.frames + vkms::Client()->DroppedCount(h) >= total || Clock::now() > limit))
        break;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  run.secs = Seconds(Clock::now() - t0);
  run.cpu = ProcessCpu() - c0;
  run.dropped = vkms::Client()->DroppedCount(h);
  vk_media_player_disconnect(h);
  server.stop();
  return run;
}

// One run of one side ("tcp" or "client"), as its own process so every run
// starts alike; the script alternates the sides and takes median and range.
// Prints one line "side MB/s seconds frames dropped CPU-s/GB" on standard error and
// fails, naming what was missing, when the side did not account for the
// whole stream. MB/s counts the frames the side got as they are on the wire:
// a frame the client dropped (its lists full) does not count.
int ThroughputOnce(const std::string& side, size_t frames) {
  vkms::Tune().pacingOff = true;
  // 250 frames sent over and over: the same bytes on the wire without a
  // gigabyte of source in memory. All frames are of one size.
  const size_t size = 100000;
  const auto src = Synthetic(250, size, size, false, static_cast<int>((frames + 249) / 250));
  const size_t total = Frames(src);
  const size_t total_tcp = WireBytes(src) + vkms::PackOpenReply(vkms::OpenReply{0, 1, "accepted"}).size();
  const int limit_ms = 60000;
  Run r;
  if (side == "tcp") {
    r = PlainTcp(src, limit_ms);
    if (r.bytes != total_tcp) {
      fprintf(stderr, "tcp: got %zu of %zu bytes in %.3f s\n", r.bytes, total_tcp, r.secs);
      return 1;
    }
    r.frames = total;  // the whole stream, so every frame
  } else if (side == "client") {
    r = Client(src, limit_ms);
    if (r.frames + r.dropped != total || r.bad != 0) {
      fprintf(stderr, "client: %zu of %zu frames delivered, %zu dropped, %zu not as sent, in %.3f s\n", r.frames,
              total, r.dropped, r.bad, r.secs);
      return 1;
    }
  } else {
    fprintf(stderr, "unknown side %s\n", side.c_str());
    return 2;
  }
  // Process CPU per GB of the frames the side got (the server's share
  // included on both sides).
  fprintf(stderr, "%s %.1f %.4f %zu %zu %.3f\n", side.c_str(), r.frames * (17 + size) / r.secs / 1e6, r.secs, r.frames,
          r.dropped, r.cpu / (r.frames * (17 + size) / 1e9));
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


// ---- the receive path alone, on one thread --------------------------------
// The same thread writes the stream into a loopback TCP connection and reads
// it back, frame by frame: "tcp" recv()s the bytes into one buffer, "client"
// runs the library's own receive path on them (network-thread passes,
// worker assembly, the caller's poll and copy) without its threads, so no
// wake-up or scheduling enters the figure: what a frame costs the library
// beside what reading its bytes costs.
namespace vkms {

struct ClientProbe {
  media_client_t client{"bench", "1"};
  media_stream_t* stream = nullptr;

  // Takes over fd as the stream's accepted candidate connection.
  explicit ClientProbe(int fd) {
    Descriptor d;
    d.port = 9000;
    d.stream_id = "bench";
    d.candidates.push_back(Candidate{"127.0.0.1", 0});
    stream = new media_stream_t(1048577, d);
    client.m_loop = NowMs();
    client.StartStream(stream);
    candidate_conn_t& c = *client.m_cands.at(0);
    c.fd = fd;
    c.state = candidate_conn_t::kConnected;
    client.CandSendOpen(c, c.mode);
  }
  ~ClientProbe() {
    client.CloseStream(stream);
    for (auto& d : client.m_datas)
      if (d->fd >= 0) client.DataClose(*d);
    Work();
  }
  void Serve() { client.Pass(); }
  // The data connection's socket once the server accepted, else -1.
  int DataFd() const { return client.m_datas.empty() ? -1 : client.m_datas[0]->fd; }
  void Work() {
    if (frame_worker_t* w = stream->Worker())
      for (int i = 0; i < 4096 && w->Pass(); ++i) {
      }
  }
};

}  // namespace vkms

namespace {

size_t Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

int PathOnce(const std::string& side, size_t frames) {
  vkms::Tune().pacingOff = true;
  const size_t size = 100000;
  const auto src = Synthetic(250, size, size, false, 1);
  std::vector<std::string> wire;
  for (size_t i = 0; i < src.units.size(); ++i) {
    const auto& u = src.units[i];
    wire.push_back(vkms::PackFrame(u.key ? vkms::kKeyFrame : vkms::kFrame, 0, 0,
                                   reinterpret_cast<const uint8_t*>(u.payload.data()), u.payload.size()));
  }
  uint16_t port = 0;
  int lfd = vkos::tcpListenLoopback(0, &port);
  int err = 0;
  int rfd = vkos::tcpConnect("127.0.0.1", port, 5000, &err);
  int wfd = lfd >= 0 ? vkos::tcpAccept(lfd, 5000) : -1;
  if (lfd < 0 || rfd < 0 || wfd < 0) {
    fprintf(stderr, "path: no loopback connection\n");
    return 1;
  }
  vkos::setNonBlocking(wfd, true);
  vkos::setNonBlocking(rfd, true);
  std::vector<uint8_t> buf(1 << 20);
  size_t got_bytes = 0, got_frames = 0, bad = 0;
  std::unique_ptr<vkms::ClientProbe> probe;
  const bool client = side == "client";
  if (!client && side != "tcp") {
    fprintf(stderr, "unknown side %s\n", side.c_str());
    return 2;
  }
  // Reads what is there: tcp into its buffer; client through the library.
  auto drain = [&] {
    if (!client) {
      for (;;) {
        ssize_t n = recv(rfd, buf.data(), buf.size(), 0);
        if (n <= 0) return;
        got_bytes += static_cast<size_t>(n);
      }
    }
    for (int i = 0; i < 64 && Unread(rfd) > 0; ++i) probe->Serve();
    for (;;) {
      probe->Work();
      vkms::MediaPoll p;
      p.length = static_cast<int>(buf.size());
      if (!probe->stream->GetMediaData(buf.data(), &p)) return;
      ++got_frames;
      got_bytes += static_cast<size_t>(p.length);
      if (static_cast<size_t>(p.length) != 4 + size + (p.frame_type == 1 ? src.header.size() : 0)) ++bad;
    }
  };
  auto send_all = [&](const std::string& m) {
    size_t off = 0;
    while (off < m.size()) {
      ssize_t n = send(wfd, m.data() + off, m.size() - off, MSG_NOSIGNAL);
      if (n > 0) off += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN) return false;
      drain();
    }
    return true;
  };
  if (client) {
    probe.reset(new vkms::ClientProbe(rfd));
    rfd = -1;  // the probe's now
    char sink[4096];
    while (recv(wfd, sink, sizeof sink, 0) <= 0) {
    }  // the open request
    const std::string start = vkms::PackOpenReply(vkms::OpenReply{0, 1, "accepted"}) +
                              vkms::PackStreamHeader(std::string(1, 1) + src.header);
    send_all(start);
    for (int i = 0; i < 64 && probe->DataFd() < 0; ++i) probe->Serve();
    rfd = probe->DataFd();
    if (rfd < 0) {
      fprintf(stderr, "path: the stream was not accepted\n");
      return 1;
    }
  }
  const double c0 = ProcessCpu();
  const auto t0 = Clock::now();
  size_t sent_bytes = 0;
  for (size_t i = 0; i < frames; ++i) {
    const std::string& m = wire[i % wire.size()];
    if (!send_all(m)) break;
    sent_bytes += m.size();
    drain();
  }
  const double secs = Seconds(Clock::now() - t0);
  const double cpu = ProcessCpu() - c0;
  const size_t want_frames = client ? frames : 0;
  const size_t want_bytes = client ? frames * (4 + size) + (frames + 24) / 25 * src.header.size() : sent_bytes;
  if (got_frames != want_frames || got_bytes != want_bytes || bad != 0 || sent_bytes == 0) {
    fprintf(stderr, "path %s: %zu of %zu frames, %zu of %zu bytes, %zu not as sent\n", side.c_str(), got_frames,
            want_frames, got_bytes, want_bytes, bad);
    return 1;
  }
  fprintf(stderr, "%s %.1f %.4f %zu 0 %.3f\n", side.c_str(), sent_bytes / secs / 1e6, secs, frames,
          cpu / (sent_bytes / 1e9));
  probe.reset();
  if (!client) vkos::closeSocket(rfd);
  vkos::closeSocket(wfd);
  vkos::closeSocket(lfd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!vk_media_player_init("bench", "1")) return 1;
  if (mode == "throughput")
    return ThroughputOnce(argc > 2 ? argv[2] : "", argc > 3 ? static_cast<size_t>(atoi(argv[3])) : 10000);
  if (mode == "path")
    return PathOnce(argc > 2 ? argv[2] : "", argc > 3 ? static_cast<size_t>(atoi(argv[3])) : 10000);
  if (mode == "streams") return Streams(argc > 2 ? atoi(argv[2]) : 16, argc > 3 ? atoi(argv[3]) : 20);
  fprintf(stderr, "usage: mediasvr_bench throughput|path tcp|client [frames] | streams [count] [seconds]\n");
  return 2;
}
