// Stand-in media server for tests, benchmarks and the demo. One port on both
// 127.0.0.1 and 127.0.0.2 (so a stream can name two candidates); open replies
// scripted per address; after acceptance it streams a clip as a stream
// header, key frames and frames; it answers and records keep-alives, and
// misbehaves on request (silence, raw bytes, a closed socket, a jump in the
// sequence numbers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ms_protocol.h"

namespace mstest {

// How an address answers open requests.
enum class Answer {
  Accept,  // mode 1: accepted; mode 2: available
  Busy,    // first request of a connection: busy; later ones as Accept
  Refuse,  // refused (result 3), then the server closes
  RefuseStayOpen,  // refused, and the connection stays open
  Silent,  // never answers
};

// What is streamed after acceptance.
struct StreamSource {
  uint8_t codec = 1;   // 1 H.264, 2 H.265
  std::string header;  // parameter sets (Annex-B), sent behind the codec byte
  struct Unit {
    bool key = false;
    std::string payload;  // coded picture without its first start code
  };
  std::vector<Unit> units;
  int fps = 25;
  bool paced = true;   // false: as fast as the socket takes it
  int loops = 1;       // 0: for ever
  // A misbehaving server: from the unit with this index on (counted over
  // all loops), sequence numbers are moved on by seq_jump (wrapping at 32
  // bits). 0: numbers run on one by one.
  size_t seq_jump_at = 0;
  uint32_t seq_jump = 0;
};

// Splits an Annex-B clip into the header and units the server sends: the
// parameter sets of the first key access unit become the header, and each
// unit's payload is the access unit without its parameter sets and without
// its first start code.
StreamSource SourceFromAnnexB(const std::vector<uint8_t>& clip, bool hevc, int fps);

struct ServerOptions {
  Answer answer[2] = {Answer::Accept, Answer::Accept};  // 127.0.0.1, 127.0.0.2
  bool answer_keepalives = true;
  bool stream = true;  // false: accept and then send nothing by itself
  // The accepting reply, the stream header and every frame of one pass of
  // the clip leave in a single write, so the client reads them together.
  bool stream_with_reply = false;
};

class Session {
 public:
  ~Session();
  int addressIndex() const { return m_addr; }
  bool sendRaw(const void* data, size_t n);
  bool sendRaw(const std::string& bytes) { return sendRaw(bytes.data(), bytes.size()); }
  void close();

  std::vector<vkms::OpenRequest> openRequests();
  // When each open request was taken in (monotonic ms): the server's own
  // times, so a gap between two does not depend on when a test looked.
  std::vector<int64_t> openRequestTimes();
  bool waitForOpenRequests(size_t n, int timeout_ms);
  std::vector<std::string> keepAlives();
  bool waitForKeepAlives(size_t n, int timeout_ms);
  bool accepted();
  bool waitForAccepted(int timeout_ms);
  // The client closed the connection (or it failed).
  bool waitForPeerClose(int timeout_ms);
  bool peerClosed();
  // Frames the streamer has sent so far and whether it is done.
  size_t framesSent() const { return m_framesSent.load(); }
  bool waitForStreamDone(int timeout_ms);

 private:
  friend class StandinMediaServer;
  Session(int fd, int addr, const ServerOptions& o, std::shared_ptr<const StreamSource> src);
  void readLoop();
  void handle(const uint8_t* msg, size_t len);
  void streamLoop();
  // Stream header and one pass of the clip, packed.
  std::string packedStreamStart();

  int m_fd;
  int m_addr;
  ServerOptions m_opt;
  std::shared_ptr<const StreamSource> m_src;
  std::mutex m_sendLock;
  std::mutex m_lock;
  std::condition_variable m_cond;
  std::vector<vkms::OpenRequest> m_requests;
  std::vector<int64_t> m_requestTimes;
  std::vector<std::string> m_keepAlives;
  bool m_accepted = false;
  bool m_peerClosed = false;
  bool m_streamDone = false;
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_framesSent{0};
  std::thread m_reader;
  std::thread m_streamer;
};

class StandinMediaServer {
 public:
  explicit StandinMediaServer(ServerOptions o = ServerOptions());
  ~StandinMediaServer();
  // Listens on one port of 127.0.0.1 and 127.0.0.2 (0: a free one).
  bool start(uint16_t port = 0);
  void stop();
  uint16_t port() const { return m_port; }
  ServerOptions& options() { return m_opt; }
  void setSource(StreamSource s);
  // A descriptor naming the given addresses (0: 127.0.0.1, 1: 127.0.0.2).
  std::string descriptor(const std::string& stream_id, const std::vector<int>& addresses = {0}) const;

  std::shared_ptr<Session> waitForSession(int timeout_ms, size_t nth = 1);
  std::vector<std::shared_ptr<Session>> sessions();

 private:
  void acceptLoop();

  ServerOptions m_opt;
  std::shared_ptr<const StreamSource> m_src;
  int m_listen[2] = {-1, -1};
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptor;
  std::mutex m_lock;
  std::condition_variable m_cond;
  std::vector<std::shared_ptr<Session>> m_sessions;
};

}  // namespace mstest
