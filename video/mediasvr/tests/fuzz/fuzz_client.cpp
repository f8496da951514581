// The media-server client's receive side as a hostile server meets it: one
// or two candidate connections get the bytes of the input (open replies,
// refusals, busy answers, anything), an accepted one becomes the stream's
// data connection and its bytes go through the data receive (framing, large
// frames straight into their record, keep-alive replies) into the stream's
// records, which the worker assembles and the caller polls. Each
// connection is a socket pair whose other end the target writes.
//
// Input: operations, each an op byte and its fields (little-endian). The
// first byte's bit 0 gives the candidates (one or two). op & 1 picks the
// connection; (op >> 1) % 6 is the action:
//   0 bytes:  len (2 bytes), then the bytes to send
//   1 zeros:  len (3 bytes) zero bytes to send (large frames, cheaply)
//   2 clock:  2 bytes of milliseconds forward (deadlines, keep-alives)
//   3 poll:   the worker runs and the caller polls a frame
//   4 end:    the server closes its sending side
//   5 rate:   the caller takes receive statistics (count from 1 byte)
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ms_client.h"
#include "ms_tuning.h"
#include "vk_fuzz_quiet.h"

namespace {

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

struct Reader {
  const uint8_t* p;
  size_t left;
  uint64_t Take(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes && left > 0; ++i, ++p, --left) v |= uint64_t(*p) << (8 * i);
    return v;
  }
};

}  // namespace

namespace vkms {

struct ClientProbe {
  media_client_t client{"fuzz-user", "1.0.0"};
  media_stream_t* stream = nullptr;
  std::vector<int> peers;  // the server's end, one per candidate

  explicit ClientProbe(int candidates) {
    Descriptor d;
    d.port = 9000;
    d.stream_id = "cam01";
    for (int i = 0; i < candidates; ++i)
      d.candidates.push_back(Candidate{"127.0.0.1", static_cast<uint8_t>(i ? 0x80 : 0)});
    stream = new media_stream_t(1048577, d);
    client.m_loop = NowMs();
    client.StartStream(stream);
    for (auto& c : client.m_cands) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) {
        c->state = candidate_conn_t::kClosed;
        peers.push_back(-1);
        continue;
      }
      c->fd = sv[0];
      ++client.m_openSockets;
      peers.push_back(sv[1]);
      c->state = candidate_conn_t::kConnected;
      client.CandSendOpen(*c, c->mode);
    }
  }

  ~ClientProbe() {
    client.CloseStream(stream);
    for (auto& c : client.m_cands)
      if (c->state != candidate_conn_t::kClosed) client.CandClose(*c);
    for (auto& d : client.m_datas)
      if (d->fd >= 0) client.DataClose(*d);
    Work();
    for (int fd : peers)
      if (fd >= 0) close(fd);
  }

  void Work() {
    if (frame_worker_t* w = stream->Worker())
      for (int i = 0; i < 4096 && w->Pass(); ++i) {
      }
  }

  static size_t Unread(int fd) {
    int n = 0;
    return fd >= 0 && ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
  }

  // One look at every connection, as a pass of the network thread does
  // after poll: the deadlines first, then what can be read and sent.
  void Serve() {
    client.m_loop = NowMs();
    for (size_t i = 0; i < client.m_cands.size(); ++i) {
      candidate_conn_t& c = *client.m_cands[i];
      if (c.state == candidate_conn_t::kClosed) continue;
      client.CandPrepare(c);
      if (c.state == candidate_conn_t::kClosed) continue;
      client.CandReady(c, true, true);
    }
    for (size_t i = 0; i < client.m_datas.size(); ++i) {
      data_conn_t& d = *client.m_datas[i];
      // The data receive takes a bounded number of reads per pass.
      for (int round = 0; round < 64 && d.fd >= 0; ++round) {
        client.DataReady(d, true, true);
        if (Unread(d.fd) == 0) break;
      }
    }
    // What the client sent (open requests, keep-alives) is read and dropped.
    char sink[4096];
    for (int fd : peers)
      while (fd >= 0 && read(fd, sink, sizeof sink) > 0) {
      }
  }

  void Send(int which, const uint8_t* p, size_t n) {
    const int fd = peers[static_cast<size_t>(which) % peers.size()];
    int stalls = 0;
    while (fd >= 0 && n > 0) {
      const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
      if (k < 0 && errno == EAGAIN && ++stalls < 4) {
        Serve();
        continue;
      }
      // Closed, or the client stopped reading: the rest cannot arrive.
      if (k <= 0) return;
      stalls = 0;
      p += k;
      n -= static_cast<size_t>(k);
      Serve();
    }
  }
};

}  // namespace vkms

using namespace vkms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VkFuzzQuietStdout();
  if (size < 1) return 0;
  SetClock(&FakeNow);
  g_now = 5000000;
  {
    ClientProbe probe((data[0] & 1) ? 2 : 1);
    Reader in{data + 1, size - 1};
    // Kept from run to run: fresh pages for frame-sized buffers cost more
    // than the code under test.
    static std::vector<uint8_t> zeros(2 * kDataBufferSize);
    static std::vector<uint8_t> out(kStagingSize);
    static std::vector<double> stats(256);
    while (in.left > 0) {
      const uint8_t op = static_cast<uint8_t>(in.Take(1));
      const int which = op & 1;
      switch ((op >> 1) % 6) {
        case 0: {
          size_t n = static_cast<size_t>(in.Take(2));
          if (n > in.left) n = in.left;
          const uint8_t* p = in.p;
          in.p += n;
          in.left -= n;
          probe.Send(which, p, n);
          break;
        }
        case 1: {
          const size_t n = static_cast<size_t>(in.Take(3)) % zeros.size();
          probe.Send(which, zeros.data(), n);
          break;
        }
        case 2:
          g_now += static_cast<int64_t>(in.Take(2)) * 16;
          probe.Serve();
          break;
        case 3: {
          probe.Work();
          MediaPoll poll;
          poll.length = static_cast<int>(out.size());
          probe.stream->GetMediaData(out.data(), &poll);
          break;
        }
        case 4: {
          const int fd = probe.peers[static_cast<size_t>(which) % probe.peers.size()];
          if (fd >= 0) shutdown(fd, SHUT_WR);
          probe.Serve();
          break;
        }
        default: {
          int count = static_cast<int>(in.Take(1));
          probe.stream->GetRecvRate(stats.data(), &count);
          break;
        }
      }
    }
    probe.Serve();
    probe.Work();
  }
  SetClock(nullptr);
  return 0;
}
