// A stream's receive path in its steady state: frames read from the data
// connection, assembled by the worker and copied out by the caller must
// cost no allocation each once the stream has warmed up. One connection
// over a socket pair, driven from the test's own thread (no network thread,
// no worker thread), so every allocation this process makes while frames
// flow is the receive path's: the network thread's passes (poll and
// receive), the worker's assembly and the caller's poll.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "ms_client.h"
#include "ms_protocol.h"
#include "ms_tuning.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};

void* Allocate(size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

int64_t g_now = 7000000;
// A still clock: no keep-alive or time limit comes due while frames flow.
int64_t StillNow() { return g_now; }

const std::string kParameterSets("\0\0\0\1\x67\x42\x00\x1f\0\0\0\1\x68\xce", 14);

}  // namespace

namespace vkms {

// One stream whose accepted candidate is a socket pair; the test writes the
// server's bytes into the other end and serves the connection by hand.
struct ClientProbe {
  media_client_t client{"alloc-user", "1.0.0"};
  media_stream_t* stream = nullptr;
  int peer = -1;

  ClientProbe() {
    Descriptor d;
    d.port = 9000;
    d.stream_id = "cam01";
    d.candidates.push_back(Candidate{"127.0.0.1", 0});
    stream = new media_stream_t(1048577, d);
    client.m_loop = NowMs();
    client.StartStream(stream);
    candidate_conn_t& c = *client.m_cands.at(0);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) return;
    c.fd = sv[0];
    ++client.m_openSockets;
    peer = sv[1];
    c.state = candidate_conn_t::kConnected;
    client.CandSendOpen(c, c.mode);
    Send(PackOpenReply(OpenReply{0, 1, "accepted"}));
  }

  ~ClientProbe() {
    client.CloseStream(stream);
    for (auto& c : client.m_cands)
      if (c->state != candidate_conn_t::kClosed) client.CandClose(*c);
    for (auto& d : client.m_datas)
      if (d->fd >= 0) client.DataClose(*d);
    Work();
    if (peer >= 0) close(peer);
  }

  bool Accepted() const { return client.m_datas.size() == 1 && client.m_datas[0]->fd >= 0; }

  void Work() {
    if (frame_worker_t* w = stream->Worker())
      for (int i = 0; i < 4096 && w->Pass(); ++i) {
      }
  }

  static size_t Unread(int fd) {
    int n = 0;
    return fd >= 0 && ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
  }

  // Passes of the network thread (poll, then every ready socket) until the
  // client has read everything sent so far.
  void Serve() {
    for (int round = 0; round < 256; ++round) {
      bool unread = false;
      for (auto& c : client.m_cands) unread = unread || (c->state != candidate_conn_t::kClosed && Unread(c->fd) > 0);
      for (auto& d : client.m_datas) unread = unread || Unread(d->fd) > 0;
      if (!unread) break;
      client.Pass();
    }
    // Keep-alives and the open request are read and dropped.
    char sink[512];
    while (read(peer, sink, sizeof sink) > 0) {
    }
  }

  void Send(const std::string& bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0 && peer >= 0) {
      const ssize_t k = send(peer, p, n, MSG_NOSIGNAL);
      if (k < 0 && errno != EAGAIN) return;
      if (k > 0) {
        p += k;
        n -= static_cast<size_t>(k);
      }
      Serve();
    }
  }

  // One frame for the caller, as the exported poll gives it.
  bool Poll(std::vector<uint8_t>& buf, MediaPoll* out) {
    Work();
    out->length = static_cast<int>(buf.size());
    const bool ok = stream->GetMediaData(buf.data(), out);
    Work();
    return ok;
  }
};

}  // namespace vkms

using namespace vkms;

namespace {

struct SteadyCase {
  const char* name;
  size_t frame_bytes;
  size_t key_bytes;
  int burst;  // frames sent before the caller takes them
};

void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyStateTest : public ::testing::TestWithParam<SteadyCase> {
 protected:
  void SetUp() override {
    SetClock(&StillNow);
    Tune().pacingOff = true;
  }
  void TearDown() override {
    g_counting = false;
    Tune().pacingOff = false;
    SetClock(nullptr);
  }
};

TEST_P(SteadyStateTest, NoAllocationPerFrameOnceWarm) {
  const SteadyCase& c = GetParam();
  const int kWarm = 100, kCounted = 200, kKeyEvery = 25;
  const int total = kWarm + kCounted;
  // Every message and every frame the caller must get, made beforehand.
  std::vector<std::string> wire, expect;
  for (int i = 0; i < total; ++i) {
    const bool key = i % kKeyEvery == 0;
    std::string payload(key ? c.key_bytes : c.frame_bytes, static_cast<char>('a' + i % 23));
    payload[0] = key ? 0x65 : 0x41;
    const uint64_t word = (uint64_t(i) * 40) | (uint64_t(25) << 56);
    wire.push_back(PackFrame(key ? kKeyFrame : kFrame, static_cast<uint32_t>(i + 1), word,
                             reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    expect.push_back((key ? kParameterSets : std::string()) + std::string("\0\0\0\1", 4) + payload);
  }
  std::vector<uint8_t> buf(1 << 20);

  ClientProbe probe;
  probe.Serve();
  ASSERT_TRUE(probe.Accepted());
  probe.Send(PackStreamHeader(std::string(1, 1) + kParameterSets));

  int delivered = 0, wrong = 0;
  auto run = [&](int from, int to) {
    for (int i = from; i < to; i += c.burst) {
      const int end = std::min(to, i + c.burst);
      for (int k = i; k < end; ++k) probe.Send(wire[static_cast<size_t>(k)]);
      for (int k = i; k < end; ++k) {
        MediaPoll p;
        if (!probe.Poll(buf, &p)) {
          ++wrong;
          continue;
        }
        const std::string& e = expect[static_cast<size_t>(k)];
        if (static_cast<size_t>(p.length) != e.size() || memcmp(buf.data(), e.data(), e.size()) != 0 ||
            p.frame_type != (k % kKeyEvery == 0 ? 1 : 2) || p.codec != 1)
          ++wrong;
        ++delivered;
      }
    }
  };
  run(0, kWarm);
  g_allocations = 0;
  g_counting = true;
  run(kWarm, total);
  g_counting = false;

  EXPECT_EQ(delivered, total);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(g_allocations.load(), 0u) << "allocations over " << kCounted << " frames";
}

const SteadyCase kSteadyCases[] = {
    {"SmallFramesThroughTheReceiveBuffer", 3000, 12000, 1},
    {"LargeFramesReceivedIntoTheirRecords", 100000, 100000, 1},
    {"KeyFramesFourTimesTheOthers", 50000, 200000, 1},
    {"BurstsOfEightFillBothSlotsAndTheList", 20000, 80000, 8},
};

INSTANTIATE_TEST_SUITE_P(Receive, SteadyStateTest, ::testing::ValuesIn(kSteadyCases),
                         [](const ::testing::TestParamInfo<SteadyCase>& i) { return std::string(i.param.name); });

}  // namespace
