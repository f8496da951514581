/*
 * Plays a media server on two loopback addresses that share one port. An acceptor thread turns
 * each connection into a Session, which takes its own copy of the options and a shared, read-only
 * clip. The session's reader thread cuts the incoming bytes into messages, records them and
 * answers; an accepted mode 1 request also sends the clip, normally from a second thread. Tests
 * wait on the recorded state through a mutex and condition variable, so code that changes this
 * state has to notify. Threads are joined before their sockets are closed.
 */
#include "mediaserver/standin_media_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "qbmpserver/standin_server.h"
#include "vkos/vkos.h"

namespace mstest {

namespace {

// The position here is the address index used for ServerOptions::answer, the listening sockets and
// Session::addressIndex().
const char* kAddresses[2] = {"127.0.0.1", "127.0.0.2"};

// Returns the predicate's value, so false means the time ran out. The predicate runs with the
// mutex held: it may read guarded fields directly but must not lock the mutex again.
template <typename Pred>
bool WaitFor(std::mutex& m, std::condition_variable& cv, int timeout_ms, Pred p) {
  std::unique_lock<std::mutex> g(m);
  return cv.wait_for(g, std::chrono::milliseconds(timeout_ms), p);
}

struct Nal {
  size_t start;   // of the start code
  size_t header;  // first byte after the start code
  size_t end;
};

// Finds the units between Annex-B start codes of three or four bytes. In 00 00 00 01 67 AA 00 00
// 01 65 the first unit has start 0, header 4 and end 6, the second start 6, header 9 and end 10.
std::vector<Nal> Nals(const std::string& s) {
  std::vector<Nal> out;
  for (size_t i = 0; i + 3 <= s.size();) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A zero just before 00 00 01 belongs to this start code, not to the end of the unit before
      // it.
      size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      if (!out.empty()) out.back().end = start;
      out.push_back(Nal{start, i + 3, s.size()});
      i += 3;
    } else {
      ++i;
    }
  }
  return out;
}

// Looks at the NAL type in the first header byte. H.265 types 32 to 34 are VPS, SPS and PPS: 0x40
// gives 32. H.264 types 7 and 8 are SPS and PPS: 0x67 gives 7.
bool IsParameterSet(uint8_t b, bool hevc) {
  if (hevc) {
    int t = (b >> 1) & 0x3F;
    return t >= 32 && t <= 34;
  }
  int t = b & 0x1F;
  return t == 7 || t == 8;
}

}  // namespace

StreamSource SourceFromAnnexB(const std::vector<uint8_t>& clip, bool hevc, int fps) {
  StreamSource src;
  src.codec = hevc ? 2 : 1;
  src.fps = fps;
  bool have_header = false;
  for (const auto& au : qbmptest::splitAnnexB(clip, hevc)) {
    const std::string bytes(au.bytes.begin(), au.bytes.end());
    std::string ps, rest;
    for (const Nal& n : Nals(bytes)) {
      // Two start codes in a row enclose nothing, so there is no header byte to look at.
      if (n.header >= n.end) continue;
      std::string nal = bytes.substr(n.start, n.end - n.start);
      if (IsParameterSet(static_cast<uint8_t>(bytes[n.header]), hevc))
        ps += nal;
      else
        rest += nal;
    }
    // A unit holding only parameter sets has no picture to send, and its sets are not taken as the
    // header either.
    if (rest.empty()) continue;
    // Only the first key unit that carries parameter sets supplies the header. Sets in later units
    // are left out of the stream, so the clip should keep the same ones throughout.
    if (au.key && !have_header && !ps.empty()) {
      src.header = ps;
      have_header = true;
    }
    // The client writes its own start code in front of the payload.
    size_t skip = rest.compare(0, 4, std::string("\0\0\0\1", 4)) == 0 ? 4 : 3;
    StreamSource::Unit u;
    u.key = au.key;
    // Only the first start code goes; further NAL units of the same picture keep theirs.
    u.payload = rest.substr(skip);
    src.units.push_back(std::move(u));
  }
  return src;
}

// ---- session -------------------------------------------------------------

Session::Session(int fd, int addr, const ServerOptions& o, std::shared_ptr<const StreamSource> src)
    : m_fd(fd), m_addr(addr), m_opt(o), m_src(std::move(src)) {
  m_reader = std::thread([this] { readLoop(); });
}

// The shutdown wakes threads blocked on the socket. The reader is joined first because it is the
// one that starts the streamer. The descriptor is closed last, so its number can't be reused while
// a thread still works with it.
Session::~Session() {
  m_stop = true;
  vkos::shutdownSocket(m_fd);
  if (m_reader.joinable()) m_reader.join();
  if (m_streamer.joinable()) m_streamer.join();
  vkos::closeSocket(m_fd);
}

// The reader's replies, the streamer's frames and a test's raw bytes share this socket; the lock
// keeps one message from landing inside another. It is separate from m_lock, so a slow send
// doesn't block those who look at the recorded state.
bool Session::sendRaw(const void* data, size_t n) {
  std::lock_guard<std::mutex> g(m_sendLock);
  return vkos::sendAll(m_fd, data, n, 10000);
}

// Only shuts the connection down. The reader calls this itself after a refusal, so joining threads
// here would make it wait for itself; the destructor does that.
void Session::close() {
  m_stop = true;
  vkos::shutdownSocket(m_fd);
}

std::vector<vkms::OpenRequest> Session::openRequests() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_requests;
}

std::vector<int64_t> Session::openRequestTimes() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_requestTimes;
}

bool Session::waitForOpenRequests(size_t n, int timeout_ms) {
  return WaitFor(m_lock, m_cond, timeout_ms, [&] { return m_requests.size() >= n; });
}

std::vector<std::string> Session::keepAlives() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_keepAlives;
}

bool Session::waitForKeepAlives(size_t n, int timeout_ms) {
  return WaitFor(m_lock, m_cond, timeout_ms, [&] { return m_keepAlives.size() >= n; });
}

bool Session::accepted() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_accepted;
}

bool Session::waitForAccepted(int timeout_ms) {
  return WaitFor(m_lock, m_cond, timeout_ms, [&] { return m_accepted; });
}

bool Session::waitForPeerClose(int timeout_ms) {
  return WaitFor(m_lock, m_cond, timeout_ms, [&] { return m_peerClosed; });
}

bool Session::peerClosed() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_peerClosed;
}

bool Session::waitForStreamDone(int timeout_ms) {
  return WaitFor(m_lock, m_cond, timeout_ms, [&] { return m_streamDone; });
}

// Collects bytes until whole messages are there, handles them in order and keeps the rest for the
// next read.
void Session::readLoop() {
  std::vector<uint8_t> buf(1 << 20);
  size_t fill = 0;
  while (!m_stop) {
    // The short wait lets the loop notice m_stop on a quiet connection.
    int r = vkos::waitSocket(m_fd, vkos::kReadable, 100);
    if (r < 0) break;
    if (r == 0) continue;
    ssize_t n = vkos::recvSome(m_fd, buf.data() + fill, buf.size() - fill);
    if (n <= 0) break;
    fill += static_cast<size_t>(n);
    size_t off = 0, len = 0;
    int s;
    while ((s = vkms::ScanMessage(buf.data() + off, fill - off, buf.size(), buf.size(), &len)) > 0) {
      handle(buf.data() + off, len);
      off += len;
    }
    if (s < 0) break;
    // Moves the unfinished tail to the front. With 100 bytes read and two messages of 40 handled,
    // the last 20 move to offset 0.
    memmove(buf.data(), buf.data() + off, fill - off);
    fill -= off;
  }
  // Reached on every way out of the loop, so the flag also goes up after this side's own close().
  std::lock_guard<std::mutex> g(m_lock);
  m_peerClosed = true;
  m_cond.notify_all();
}

void Session::handle(const uint8_t* msg, size_t len) {
  uint8_t* m = const_cast<uint8_t*>(msg);
  size_t size = len;
  if (msg[0] == vkms::kOpenRequest) {
    vkms::OpenRequest req;
    if (vkms::CodecOpenRequest(vkms::kModeUnpack, m, &size, &req) < 0) return;
    size_t nth;
    {
      // The request is recorded before any answer, so a test sees it even when the address stays
      // silent. The lock ends before the reply is sent.
      std::lock_guard<std::mutex> g(m_lock);
      m_requests.push_back(req);
      m_requestTimes.push_back(vkos::monotonicMs());
      nth = m_requests.size();
      m_cond.notify_all();
    }
    Answer a = m_opt.answer[m_addr];
    // nth counts within this session, so a new connection to a busy address is told busy again.
    if (a == Answer::Busy) a = nth == 1 ? Answer::Busy : Answer::Accept;
    vkms::OpenReply reply;
    switch (a) {
      case Answer::Silent:
        return;
      case Answer::Busy:
        reply.result = 1;
        reply.text = "busy";
        sendRaw(vkms::PackOpenReply(reply));
        return;
      case Answer::Refuse:
      case Answer::RefuseStayOpen:
        reply.result = 3;
        reply.text = "refused";
        sendRaw(vkms::PackOpenReply(reply));
        if (a == Answer::Refuse) close();
        return;
      case Answer::Accept:
        reply.result = 0;
        // Only mode 1 leads to kind 1 and a stream; any other mode just learns that the stream is
        // available.
        reply.kind = req.mode == 1 ? 1 : 2;
        reply.text = reply.kind == 1 ? "accepted" : "available";
        if (reply.kind == 1 && m_opt.stream && m_opt.stream_with_reply && m_src) {
          {
            // Set before the write, so a client that has read the reply finds accepted() already
            // true.
            std::lock_guard<std::mutex> g(m_lock);
            m_accepted = true;
          }
          std::string all = vkms::PackOpenReply(reply) + packedStreamStart();
          sendRaw(all);
          std::lock_guard<std::mutex> g(m_lock);
          m_streamDone = true;
          m_cond.notify_all();
          return;
        }
        sendRaw(vkms::PackOpenReply(reply));
        if (reply.kind == 1) {
          {
            std::lock_guard<std::mutex> g(m_lock);
            m_accepted = true;
            m_cond.notify_all();
          }
          // Assigning to a joinable thread would end the program. A finished thread stays joinable
          // until joined, so a repeated request doesn't start a second stream.
          if (m_opt.stream && m_src && !m_streamer.joinable())
            m_streamer = std::thread([this] { streamLoop(); });
        }
        return;
    }
  } else if (msg[0] == vkms::kKeepAlive) {
    vkms::KeepAlive k;
    if (vkms::CodecKeepAlive(vkms::kModeUnpack, m, &size, &k) < 0) return;
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_keepAlives.push_back(k.text);
      m_cond.notify_all();
    }
    if (m_opt.answer_keepalives) sendRaw(vkms::PackKeepAliveReply());
  }
}

// Builds one pass without pacing, loops or a sequence jump, and counts its frames before they are
// written.
std::string Session::packedStreamStart() {
  const StreamSource& s = *m_src;
  std::string out = vkms::PackStreamHeader(std::string(1, static_cast<char>(s.codec)) + s.header);
  const int fps = s.fps > 0 ? s.fps : 25;
  uint32_t seq = 1;
  uint64_t frame = 0;
  for (const auto& u : s.units) {
    const uint64_t ms = frame * 1000 / static_cast<uint64_t>(fps);
    // The low 56 bits hold the time in ms, the top byte the frame rate. Frame 3 at 25 fps is 120
    // ms, giving 0x1900000000000078.
    const uint64_t word = (ms & ((uint64_t(1) << 56) - 1)) | (static_cast<uint64_t>(fps) << 56);
    out += vkms::PackFrame(u.key ? vkms::kKeyFrame : vkms::kFrame, seq++, word,
                           reinterpret_cast<const uint8_t*>(u.payload.data()), u.payload.size());
    ++frame;
  }
  m_framesSent += frame;
  return out;
}

// Sends the header, then the units for as many loops as asked. Sequence numbers and times run on
// across loops, so a repeat looks like one continuous stream.
void Session::streamLoop() {
  vkos::setCurrentThreadName("ms-standin-tx");
  const StreamSource& s = *m_src;
  sendRaw(vkms::PackStreamHeader(std::string(1, static_cast<char>(s.codec)) + s.header));
  const int fps = s.fps > 0 ? s.fps : 25;
  const int64_t start = vkos::monotonicMs();
  uint32_t seq = 1;
  uint64_t frame = 0;
  for (int loop = 0; !m_stop && (s.loops == 0 || loop < s.loops); ++loop) {
    for (const auto& u : s.units) {
      if (m_stop) break;
      // Worked out from the frame count so that rounding doesn't add up: at 30 fps the times are
      // 0, 33, 66, 100.
      const uint64_t ms = frame * 1000 / static_cast<uint64_t>(fps);
      if (s.paced) {
        const int64_t due = start + static_cast<int64_t>(ms);
        // Sleeps in steps of at most 50 ms, so a stop is noticed between frames far apart.
        while (!m_stop && vkos::monotonicMs() < due)
          vkos::sleepMs(static_cast<int>(std::min<int64_t>(50, due - vkos::monotonicMs())));
      }
      // With seq_jump_at 10 and seq_jump 5, frame 10 carries 16 instead of 11, and the next one
      // 17.
      if (s.seq_jump != 0 && frame == s.seq_jump_at) seq += s.seq_jump;
      const uint64_t word = (ms & ((uint64_t(1) << 56) - 1)) | (static_cast<uint64_t>(fps) << 56);
      const std::string msg =
          vkms::PackFrame(u.key ? vkms::kKeyFrame : vkms::kFrame, seq++, word,
                          reinterpret_cast<const uint8_t*>(u.payload.data()), u.payload.size());
      if (!sendRaw(msg)) {
        // Ends the reader too, since both threads watch this flag.
        m_stop = true;
        break;
      }
      ++frame;
      ++m_framesSent;
    }
  }
  // Also reached when the stream was cut short, so done doesn't mean that every frame went out.
  std::lock_guard<std::mutex> g(m_lock);
  m_streamDone = true;
  m_cond.notify_all();
}

// ---- server ----------------------------------------------------------------

StandinMediaServer::StandinMediaServer(ServerOptions o) : m_opt(o) {}

StandinMediaServer::~StandinMediaServer() { stop(); }

// Sessions already running keep the clip they started with; the new one goes to later connections.
void StandinMediaServer::setSource(StreamSource s) {
  std::lock_guard<std::mutex> g(m_lock);
  m_src = std::make_shared<const StreamSource>(std::move(s));
}

namespace {

// Returns the listening descriptor, or -1 on failure with *bound untouched. With port 0 the system
// picks a port, which getsockname reads back.
int ListenOn(const char* addr, uint16_t port, uint16_t* bound) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, addr, &sa.sin_addr);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || listen(fd, 64) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) {
    ::close(fd);
    return -1;
  }
  *bound = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

bool StandinMediaServer::start(uint16_t port) {
  // Both addresses share the port: take a free one on the first and retry
  // when the second has it in use.
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint16_t p = 0, q = 0;
    int a = ListenOn(kAddresses[0], port, &p);
    if (a < 0) return false;
    int b = ListenOn(kAddresses[1], p, &q);
    if (b >= 0) {
      m_listen[0] = a;
      m_listen[1] = b;
      m_port = p;
      m_stop = false;
      m_acceptor = std::thread([this] { acceptLoop(); });
      return true;
    }
    ::close(a);
    // A port asked for by number can't be swapped for another, so there is just one attempt.
    if (port != 0) return false;
  }
  return false;
}

// The acceptor ends first: it polls the listening sockets and could still add a session.
void StandinMediaServer::stop() {
  m_stop = true;
  if (m_acceptor.joinable()) m_acceptor.join();
  for (int& fd : m_listen) vkos::closeSocket(fd);
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Taken out under the lock but destroyed outside it, as ending a session joins its threads. A
    // session a test still holds lives on until that reference goes.
    sessions.swap(m_sessions);
  }
  sessions.clear();
}

// Needs a started server, since it contains the port, written as port minus one in hex. Port 5001
// with both addresses gives 21388, 000100007F, 000200007F, then a colon and the stream id, all run
// together.
std::string StandinMediaServer::descriptor(const std::string& stream_id,
                                           const std::vector<int>& addresses) const {
  char buf[16];
  std::string d = "2";
  snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(m_port - 1));
  d += buf;
  for (int a : addresses) {
    // Flags byte 00, then the address read as a number whose low byte is the
    // first octet: 127.0.0.x is 0x0x00007F.
    snprintf(buf, sizeof buf, "00%02X00007F", a == 1 ? 2u : 1u);
    d += buf;
  }
  return d + ":" + stream_id;
}

void StandinMediaServer::acceptLoop() {
  while (!m_stop) {
    pollfd fds[2] = {{m_listen[0], POLLIN, 0}, {m_listen[1], POLLIN, 0}};
    // The timeout lets the loop see m_stop without a connection coming in.
    int n = poll(fds, 2, 100);
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int fd = accept4(m_listen[i], nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      vkos::setNoDelay(fd, true);
      std::lock_guard<std::mutex> g(m_lock);
      // The constructor is private, open to this class as a friend but not to make_shared. The
      // index i decides which scripted answer the session gives.
      m_sessions.emplace_back(new Session(fd, i, m_opt, m_src));
      m_cond.notify_all();
    }
  }
}

// nth counts from 1 in order of acceptance. Closed sessions stay in the list until stop(), so the
// numbers don't shift. Returns null when the time runs out.
std::shared_ptr<Session> StandinMediaServer::waitForSession(int timeout_ms, size_t nth) {
  std::unique_lock<std::mutex> g(m_lock);
  if (!m_cond.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return m_sessions.size() >= nth; }))
    return nullptr;
  return m_sessions[nth - 1];
}

std::vector<std::shared_ptr<Session>> StandinMediaServer::sessions() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_sessions;
}

}  // namespace mstest
