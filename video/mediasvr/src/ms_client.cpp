/*
 * Runs the client side of live streams on one network thread, which does all the socket work.
 * Connect and disconnect calls only queue an event under m_lock and wake that thread's poll. Each
 * pass starts or closes the queued streams, tries every address of a descriptor as a candidate
 * connection, and moves the socket of an accepted candidate to a data connection. That connection
 * turns messages into records for the stream and sends keep-alives with its reception text.
 * Callers reach a stream through m_handles under m_lock, while m_own, m_cands, m_datas and
 * m_closing belong to the network thread and need no lock.
 */
#include "ms_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ms_tuning.h"
#include "vkos/vkos_console.h"

namespace vkms {

namespace {

constexpr size_t kMaxReceptionText = kLimitReceptionText - 1;
// Frames from this size on are received straight into their record.
constexpr size_t kDirectReceiveMin = 65536;
// After a large frame the next receive into the buffer is this short, so
// the next frame's fixed fields come in nearly alone and a large payload
// behind them goes straight into its record rather than through the buffer.
constexpr size_t kAfterLargeReceive = 4096;

}  // namespace

media_client_t::media_client_t(const std::string& user_id, const std::string& version)
    : m_userId(user_id), m_version(version) {}

bool media_client_t::Start() {
  if (!m_pool.Start()) return false;
  try {
    // The thread is detached and loops forever on this object, so the client must never be
    // destroyed once it has started.
    std::thread([this] { Loop(); }).detach();
  } catch (const std::system_error& e) {
    vkos_console_printf(1, "create thread failed, ret=%d\n", e.code().value());
  }
  return true;
}

// Returns before any socket exists. The new stream is visible under its handle at once, so its
// state can be polled while the network thread has yet to pick up the event.
int media_client_t::Connect(const char* descriptor) {
  Descriptor d;
  if (ParseDescriptor(descriptor, &d) < 0) return -1;
  {
    // The handle and its event are published under one lock, so a disconnect for this handle can
    // only queue behind its connect. CloseStream relies on that order to find the stream in m_own.
    std::lock_guard<std::mutex> g(m_lock);
    int h = ++m_counter;
    auto* s = new media_stream_t(h, d);
    m_handles[h] = s;
    m_events.push_back(new connect_event_t(s));
    m_waker.wake();
    return h;
  }
}

// The handle is erased at once, so later calls treat it as unknown and a second disconnect does
// nothing. The stream itself is freed later by the network thread. Callers use a stream only while
// holding m_lock, so none can still be inside it by the time the event is taken out.
void media_client_t::Disconnect(int handle) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  if (it == m_handles.end()) return;
  m_events.push_back(new disconnect_event_t(it->second));
  m_handles.erase(it);
  m_waker.wake();
}

int media_client_t::GetConnectResult(int handle) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  // The network thread changes the state without holding m_lock, hence the atomic load; the lock
  // protects the map and the stream's lifetime.
  return it == m_handles.end() ? 4 : it->second->state.load();
}

bool media_client_t::GetMediaData(int handle, uint8_t* buf, MediaPoll* out) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  if (it == m_handles.end()) {
    out->event = 2;
    return false;
  }
  return it->second->GetMediaData(buf, out);
}

void media_client_t::GetRecvRate(int handle, double* values, int* count) {
  if (*count <= 0) return;
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  if (it == m_handles.end()) return;
  it->second->GetRecvRate(values, count);
}

size_t media_client_t::IncomingCount(int handle) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  return it == m_handles.end() ? 0 : it->second->IncomingCount();
}

size_t media_client_t::DroppedCount(int handle) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  return it == m_handles.end() ? 0 : it->second->DroppedCount();
}

int media_client_t::FilledSlots(int handle) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_handles.find(handle);
  return it == m_handles.end() ? 0 : it->second->FilledSlots();
}

// ---- network thread ----------------------------------------------------

void media_client_t::Loop() {
  vkos::setCurrentThreadName("vkms-net");
  for (;;) Pass();
}

void media_client_t::Pass() {
  // One time serves the whole pass, and it is read before the wait. A deadline reached during poll
  // is therefore acted on in the next pass, which poll then enters with a wait of 0.
  m_loop = NowMs();
  std::vector<event_t*> events;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Taking the whole queue by swap lets the events run without m_lock, so callers are not held
    // up by socket work.
    events.swap(m_events);
  }
  for (event_t* e : events) {
    if (e->type == 0)
      StartStream(e->stream);
    else
      CloseStream(e->stream);
    delete e;
  }
  // Closed connections leave the lists only here, before the walks begin. Code further down can
  // thus close a connection and still hold a valid reference to it for the rest of the pass.
  m_cands.erase(std::remove_if(m_cands.begin(), m_cands.end(),
                               [](const std::unique_ptr<candidate_conn_t>& c) {
                                 return c->state == candidate_conn_t::kClosed;
                               }),
                m_cands.end());
  m_datas.erase(std::remove_if(m_datas.begin(), m_datas.end(),
                               [](const std::unique_ptr<data_conn_t>& d) { return d->fd < 0; }),
                m_datas.end());
  for (size_t i = 0; i < m_closing.size();) {
    media_stream_t* s = m_closing[i].get();
    // A closed stream may still be scheduled on its worker. It is kept, and looked at again each
    // pass, until that is over; only then is the worker given back and the stream freed.
    if (s->released && !s->Scheduled()) {
      m_pool.GiveBack(s->Worker());
      m_closing.erase(m_closing.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }

  // Every socket is watched (poll has no set size); the waker ends the wait
  // when a connect or disconnect is queued.
  // Kept from pass to pass: a pass per arriving frame allocates nothing.
  std::vector<pollfd>& fds = m_fds;
  fds.clear();
  // The waker has to stay at index 0: it is tested there after the poll, and the socket lookup
  // starts at 1.
  fds.push_back(pollfd{m_waker.fd(), POLLIN, 0});
  for (auto& c : m_cands) {
    CandPrepare(*c);
    if (c->fd < 0 || c->state == candidate_conn_t::kClosed) continue;
    short ev = 0;
    if (c->state == candidate_conn_t::kConnecting)
      ev = POLLOUT;
    else if (c->state == candidate_conn_t::kConnected)
      ev = static_cast<short>(POLLIN | (c->want_write ? POLLOUT : 0));
    if (ev) fds.push_back(pollfd{c->fd, ev, 0});
  }
  for (auto& d : m_datas) {
    if (d->fd < 0) continue;
    // POLLOUT is asked for only after a send was refused. An idle socket is nearly always
    // writable, so watching it all the time would make poll return at once and the thread spin.
    fds.push_back(pollfd{d->fd, static_cast<short>(POLLIN | (d->blocked ? POLLOUT : 0)), 0});
  }
  // A retry or reply deadline may fall inside the wait: wake for it.
  int wait = Tune().pollMs.load();
  for (auto& c : m_cands) {
    for (int64_t t : {c->retry_deadline, c->reply_deadline}) {
      // With a wait of 100 and a deadline 30 ms ahead the wait becomes 30; a deadline already past
      // gives 0. The connect limit is not among these, so it is noticed up to pollMs late.
      if (t > 0) wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(wait, t - m_loop)));
    }
  }
  int n = poll(fds.data(), fds.size(), wait);
  if (n < 0) {
    if (errno != EINTR) {
      vkos_console_printf(1, "big warning........, errno=%d\n", errno);
      // Without this pause an error that persists would turn the loop into a busy one. The walks
      // are skipped because a failed poll reports no usable events.
      vkos::sleepMs(Tune().pollMs.load());
    }
    return;
  }
  if (fds[0].revents) m_waker.drain();
  // Looks a socket up by its number. One accepted during this pass is found under its candidate's
  // entry, so it may be read a second time; being non-blocking, it then just answers EAGAIN.
  auto flags = [&](int fd, bool* r, bool* w) {
    *r = *w = false;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].fd != fd) continue;
      short re = fds[i].revents;
      *r = (re & (POLLIN | POLLHUP | POLLERR)) != 0;
      *w = (re & (POLLOUT | POLLERR)) != 0;
      // A connecting socket is watched for POLLOUT alone. A hang-up there must count as writable
      // too, so that CandReady fetches the connect error.
      if ((fds[i].events & POLLIN) == 0 && (re & (POLLHUP | POLLERR))) *w = true;
      return;
    }
  };
  // New conns made during the walk (accepted candidates) are served too.
  for (size_t i = 0; i < m_cands.size(); ++i) {
    candidate_conn_t& c = *m_cands[i];
    if (c.state == candidate_conn_t::kClosed) continue;
    bool r = false, w = false;
    if (c.fd >= 0) flags(c.fd, &r, &w);
    // Called even when the socket has no event, because the retry deadline is checked inside.
    CandReady(c, r, w);
  }
  for (size_t i = 0; i < m_datas.size(); ++i) {
    data_conn_t& d = *m_datas[i];
    if (d.fd < 0) continue;
    bool r = false, w = false;
    flags(d.fd, &r, &w);
    // Also called without events: the keep-alive timer and the idle limit depend on a visit in
    // each pass.
    DataReady(d, r, w);
  }
}

void media_client_t::StartStream(media_stream_t* s) {
  m_own[s->handle].reset(s);
  // A single address is opened in mode 1 straight away. With several, each candidate asks in mode
  // 2, and one that gets a reply of kind 2 becomes the stream's only candidate and asks again in
  // mode 1.
  const int mode = s->candidates.size() == 1 ? 1 : 2;
  for (const Candidate& cand : s->candidates) {
    std::unique_ptr<candidate_conn_t> c(new candidate_conn_t());
    c->id = s->next_candidate++;
    c->address = cand.address;
    c->flags = cand.flags;
    c->port = s->port;
    c->handle = s->handle;
    c->mode = mode;
    c->stream_id = s->stream_id;
    s->pending.insert(c->id);
    m_cands.push_back(std::move(c));
  }
}

void media_client_t::CloseStream(media_stream_t* s) {
  auto it = m_own.find(s->handle);
  if (it == m_own.end()) return;
  // Once the stream is out of m_own, Pending finds nothing for its candidates. They may stay open
  // until a reply or their own time limit closes them, but can no longer change the stream.
  std::unique_ptr<media_stream_t> owned = std::move(it->second);
  m_own.erase(it);
  s->released = true;
  if (data_conn_t* d = s->data) {
    CloseSocket(d->fd);
    // Both links are cut by hand because the data connection outlives this call until the sweep in
    // Pass, which drops it for its closed socket.
    d->stream = nullptr;
    s->data = nullptr;
  }
  s->state = kStateBroken;
  m_closing.push_back(std::move(owned));
}

int media_client_t::OpenSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) ++m_openSockets;
  return fd;
}

// Takes the descriptor by reference and sets it to -1, so a repeated close does nothing and
// m_openSockets is lowered once per socket.
void media_client_t::CloseSocket(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
  --m_openSockets;
}

// ---- candidate connections ---------------------------------------------

void media_client_t::CandPrepare(candidate_conn_t& c) {
  switch (c.state) {
    case candidate_conn_t::kNew: {
      c.fd = OpenSocket();
      // Must come before connect, which would otherwise block the one thread that serves all
      // streams.
      if (c.fd < 0 || !vkos::setNonBlocking(c.fd, true)) {
        CandClose(c);
        return;
      }
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(c.port);
      // Accepts only a dotted IPv4 address; a host name fails here and closes the candidate.
      if (inet_pton(AF_INET, c.address.c_str(), &sa.sin_addr) != 1) {
        CandClose(c);
        return;
      }
      // A connect that completes at once sends the open request right here. Otherwise CandReady
      // sends it when the socket becomes writable.
      int r = ::connect(c.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      if (r == 0) {
        c.state = candidate_conn_t::kConnected;
        CandSendOpen(c, c.mode);
      } else if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EINTR) {
        c.state = candidate_conn_t::kConnecting;
        c.want_write = true;
        c.connect_start = m_loop;
      } else {
        CandClose(c);
      }
      return;
    }
    case candidate_conn_t::kConnecting:
      if (m_loop - c.connect_start >= Tune().connectLimitMs) CandClose(c);
      return;
    case candidate_conn_t::kConnected:
      if (c.reply_deadline > 0 && m_loop >= c.reply_deadline) CandClose(c);
      return;
    default:
      return;
  }
}

void media_client_t::CandReady(candidate_conn_t& c, bool readable, bool writable) {
  if (readable && c.state == candidate_conn_t::kConnected) CandReceive(c);
  // The receive above may have closed the candidate or handed its socket to a data connection.
  if (c.fd < 0 || c.state == candidate_conn_t::kClosed) return;
  if (writable && c.state == candidate_conn_t::kConnecting) {
    int err = 0;
    socklen_t len = sizeof err;
    // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
    if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err != 0) {
      CandClose(c);
      return;
    }
    c.state = candidate_conn_t::kConnected;
    CandSendOpen(c, c.mode);
    if (c.state == candidate_conn_t::kClosed) return;
  }
  if (writable) c.want_write = false;
  if (c.retry_deadline > 0 && m_loop >= c.retry_deadline) {
    c.retry_deadline = 0;
    // The wait after a reply with result 1 is over. If the stream still counts this candidate, it
    // becomes the only one and asks again in mode 1; if not, it closes without reporting a
    // failure.
    if (ReportChosen(c)) {
      CandSendOpen(c, 1);
    } else {
      c.report_on_close = false;
      CandClose(c);
    }
  }
}

void media_client_t::CandReceive(candidate_conn_t& c) {
  for (;;) {
    ssize_t n = vkos::recvSome(c.fd, c.buf.get() + c.fill, kCandidateBufferSize - c.fill);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      CandClose(c);
      return;
    }
    // A receive that fills the room may have left more in the socket, so the loop goes round
    // again; a shorter one ends it.
    const bool full = static_cast<size_t>(n) == kCandidateBufferSize - c.fill;
    c.fill += static_cast<size_t>(n);
    size_t off = 0;
    for (;;) {
      size_t len = 0;
      int r = ScanMessage(c.buf.get() + off, c.fill - off, kCandidateBufferSize,
                          kCandidateBufferSize, &len);
      if (r < 0) {
        CandClose(c);
        return;
      }
      if (r == 0) break;
      const bool go_on = CandHandle(c, c.buf.get() + off, len);
      off += len;
      if (!go_on) {
        // Accepted: whatever followed the reply belongs to the data connection.
        if (c.state == candidate_conn_t::kClosed) return;
        break;
      }
    }
    if (c.state == candidate_conn_t::kClosed) return;
    memmove(c.buf.get(), c.buf.get() + off, c.fill - off);
    c.fill -= off;
    if (!full) return;
  }
}

// False when the connection stopped reading (closed or handed over).
bool media_client_t::CandHandle(candidate_conn_t& c, const uint8_t* msg, size_t len) {
  // Messages other than an open reply are skipped. Result 0 means accepted for kind 1 and chosen
  // for kind 2, result 1 means ask again later, and any other result is a refusal.
  if (msg[0] != kOpenReply) return true;
  OpenReply reply;
  size_t size = len;
  if (CodecOpenReply(kModeUnpack, const_cast<uint8_t*>(msg), &size, &reply) < 0) {
    CandClose(c);
    return false;
  }
  c.reply_deadline = 0;
  if (reply.result == 0 && reply.kind == 1) {
    c.report_on_close = false;
    // With a 30-byte reply at the start of a buffer filled to 100, rest_off is 30 and rest is 70.
    // The data connection's buffer must have room for whatever a candidate buffer can hold behind
    // a reply.
    const size_t rest_off = static_cast<size_t>(msg + len - c.buf.get());
    const size_t rest = c.fill - rest_off;
    if (ReportAccepted(c)) {
      // The data connection took the socket; hand it the bytes that came
      // behind the reply too.
      data_conn_t& d = *m_datas.back();
      memcpy(d.rbuf.get(), c.buf.get() + rest_off, rest);
      d.fill = rest;
      // The socket now belongs to the data connection. Clearing it first keeps CandClose from
      // closing it.
      c.fd = -1;
      CandClose(c);
      // The first keep-alive goes out at once, before anything that came
      // behind the reply is taken in: its text is "init" alone, whatever
      // the server sent meanwhile.
      DataSend(d);
      if (d.fd < 0) return false;
      DataProcess(d);
    } else {
      CandClose(c);
    }
    return false;
  }
  if (reply.result == 0 && reply.kind == 2) {
    if (ReportChosen(c)) {
      CandSendOpen(c, 1);
      return c.state != candidate_conn_t::kClosed;
    }
    c.report_on_close = false;
    CandClose(c);
    return false;
  }
  if (reply.result == 0) return true;
  if (reply.result == 1) {
    c.retry_deadline = m_loop + Tune().retryMs;
    return true;
  }
  // The refusal is reported now rather than when the socket closes, so the caller learns of it
  // early. Clearing the flag keeps the later close from reporting again.
  c.report_on_close = false;
  ReportFailed(c);
  // The server closes a refused connection; one that stays open is closed
  // after the reply limit.
  c.reply_deadline = m_loop + Tune().replyLimitMs;
  return true;
}

// May close the candidate when packing or sending fails, so callers check its state before they go
// on.
void media_client_t::CandSendOpen(candidate_conn_t& c, int mode) {
  OpenRequest m;
  m.user_id = m_userId;
  m.stream_id = c.stream_id;
  m.client_version = m_version;
  m.protocol_version = kProtocolVersion;
  char desc[64];
  snprintf(desc, sizeof desc, "version=%s;type=%s", kProtocolVersion, "winpc");
  m.client_descriptor = desc;
  m.mode = static_cast<uint8_t>(mode);
  m.address_flag = (c.flags & 0x80) ? 1 : 0;
  sockaddr_in local{};
  socklen_t llen = sizeof local;
  if (getsockname(c.fd, reinterpret_cast<sockaddr*>(&local), &llen) == 0) {
    memcpy(m.ip, &local.sin_addr.s_addr, 4);  // network order: a, b, c, d
    m.port = ntohs(local.sin_port);
  }
  const std::string bytes = PackOpenRequest(m);
  if (bytes.empty() || vkos::sendSome(c.fd, bytes.data(), bytes.size()) < 0) {
    CandClose(c);
    return;
  }
  // Each open request starts the reply limit afresh, including the second one from a chosen
  // candidate.
  c.reply_deadline = m_loop + Tune().replyLimitMs;
}

void media_client_t::CandClose(candidate_conn_t& c) {
  CloseSocket(c.fd);
  c.want_write = false;
  c.fill = 0;
  c.retry_deadline = 0;
  c.reply_deadline = 0;
  if (c.report_on_close) {
    // Cleared before the report, so closing the same candidate twice reports one failure at most.
    c.report_on_close = false;
    ReportFailed(c);
  }
  c.state = candidate_conn_t::kClosed;
}

media_stream_t* media_client_t::Pending(candidate_conn_t& c) {
  auto it = m_own.find(c.handle);
  if (it == m_own.end()) return nullptr;
  media_stream_t* s = it->second.get();
  // Null as well when the stream lives on but another candidate was chosen, which is how the
  // losers are shut out.
  return s->pending.count(c.id) ? s : nullptr;
}

void media_client_t::ReportFailed(candidate_conn_t& c) {
  media_stream_t* s = Pending(c);
  if (!s) return;
  s->pending.erase(c.id);
  // The stream fails only with its last candidate. Of three addresses, two may fail and it is
  // still connecting; the third failure empties the set and makes it failed.
  if (s->pending.empty() && s->state == kStateConnecting) s->state = kStateFailed;
}

bool media_client_t::ReportChosen(candidate_conn_t& c) {
  media_stream_t* s = Pending(c);
  if (!s) return false;
  // With candidates 1, 2 and 3 pending and 2 chosen, only 2 remains. A later reply to 1 or 3 finds
  // no stream and cannot disturb the choice.
  s->pending.clear();
  s->pending.insert(c.id);
  return true;
}

bool media_client_t::ReportAccepted(candidate_conn_t& c) {
  media_stream_t* s = Pending(c);
  // A stream takes one data connection; a second acceptance is turned down here and its candidate
  // closes.
  if (!s || s->data) return false;
  s->SetWorker(m_pool.Assign());
  std::unique_ptr<data_conn_t> d(new data_conn_t());
  d->fd = c.fd;
  d->stream = s;
  s->data = d.get();
  s->state = kStateConnected;
  m_datas.push_back(std::move(d));
  return true;
}

// ---- data connections --------------------------------------------------

void media_client_t::DataReady(data_conn_t& d, bool readable, bool writable) {
  // Reading comes before sending, so a keep-alive reply that has just arrived can let the next
  // keep-alive go out in the same pass.
  if (readable) DataReceive(d);
  if (d.fd < 0) return;
  if (writable) d.blocked = false;
  DataSend(d);
  if (d.fd < 0) return;
  // The idle limit applies only while a keep-alive is unanswered, and it counts from the later of
  // the last send and the last receive.
  if (!d.armed && m_loop - std::max(d.last_send, d.last_recv) > Tune().idleLimitMs) DataClose(d);
}

void media_client_t::DataReceive(data_conn_t& d) {
  // A bounded number of receives per pass, so one busy connection cannot
  // hold the thread from the others.
  for (int round = 0; round < 16; ++round) {
    if (d.partial) {
      CMediaDataFrame* r = d.partial.get();
      // The write position follows from what is missing: with a length of 100000 and 60000 bytes
      // missing, it is 40000 into the payload.
      uint8_t* at = r->payload + (static_cast<size_t>(r->length) - d.partial_missing);
      ssize_t n = vkos::recvSome(d.fd, at, d.partial_missing);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        DataClose(d);
        return;
      }
      d.last_recv = m_loop;
      d.partial_missing -= static_cast<size_t>(n);
      if (d.partial_missing > 0) return;
      if (!d.stream) {
        DataClose(d);
        return;
      }
      // Ownership passes to the stream, and partial becomes empty, so the next round reads into
      // the buffer again.
      d.stream->HandOver(d.partial.release());
      d.after_large = true;
      continue;
    }
    size_t room = kDataBufferSize - d.fill;
    if (d.after_large && room > kAfterLargeReceive) room = kAfterLargeReceive;
    ssize_t n = vkos::recvSome(d.fd, d.rbuf.get() + d.fill, room);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      DataClose(d);
      return;
    }
    d.last_recv = m_loop;
    const bool full = static_cast<size_t>(n) == room;
    d.fill += static_cast<size_t>(n);
    DataProcess(d);
    if (d.fd < 0) return;
    // When DataProcess has just begun a large frame, the loop goes on even after a short receive,
    // now reading straight into its record.
    if (!full && !d.partial) return;
  }
}

void media_client_t::DataProcess(data_conn_t& d) {
  for (;;) {
    size_t len = 0;
    int r = ScanMessage(d.rbuf.get() + d.start, d.fill - d.start, kDataBufferSize, kDataBufferSize,
                        &len);
    if (r < 0) {
      DataClose(d);
      return;
    }
    if (r == 0) break;
    if (!DataHandle(d, d.rbuf.get() + d.start, len)) {
      DataClose(d);
      return;
    }
    d.start += len;
  }
  size_t need = kHeadSize;
  if (d.fill - d.start >= kHeadSize) {
    const uint8_t* h = d.rbuf.get() + d.start;
    // The body length is four bytes after the type, lowest byte first: 00 00 01 00 is 65536, which
    // makes need 65541 with the 5-byte head.
    need += static_cast<size_t>(h[1]) | (static_cast<size_t>(h[2]) << 8) |
            (static_cast<size_t>(h[3]) << 16) | (static_cast<size_t>(h[4]) << 24);
    // A large frame whose fixed fields are in: its payload is received
    // straight into the record, saving a copy of most of it.
    const size_t have = d.fill - d.start;
    if ((h[0] == kKeyFrame || h[0] == kFrame) && need >= kDirectReceiveMin && have >= 17 &&
        d.stream) {
      FrameMsg f;
      size_t head = 17;
      uint8_t fixed[17];
      memcpy(fixed, h, 17);
      // Decode the fixed fields with a body length that ends at them.
      fixed[1] = 12, fixed[2] = fixed[3] = fixed[4] = 0;
      if (CodecFrame(kModeUnpack, h[0], fixed, &head, &f) == 0) {
        // The 17 bytes are the 5-byte head and 12 bytes of fixed fields. With need 100017 and 5017
        // bytes here, the payload is 100000, of which 5000 are copied and 95000 stay missing.
        const size_t payload = need - 17;
        std::unique_ptr<CMediaDataFrame> rec(d.stream->TakeRecord(payload));
        rec->seq = f.seq;
        rec->timestamp = f.timestamp;
        rec->key = h[0] == kKeyFrame ? 1 : 0;
        rec->length = static_cast<int32_t>(payload);
        const size_t part = have - 17;
        memcpy(rec->payload, h + 17, part);
        d.partial = std::move(rec);
        d.partial_missing = payload - part;
        // All unread bytes belonged to this unfinished frame and now sit in its record, so the
        // buffer can start empty.
        d.start = d.fill = 0;
        return;
      }
    }
  }
  // Unread bytes move to the front only when the message they begin would
  // not fit behind them, so a large frame is not copied once per receive.
  if (d.start == d.fill) {
    d.start = d.fill = 0;
  } else if (d.start + need > kDataBufferSize) {
    memmove(d.rbuf.get(), d.rbuf.get() + d.start, d.fill - d.start);
    d.fill -= d.start;
    d.start = 0;
  }
}

// False when the connection must close.
bool media_client_t::DataHandle(data_conn_t& d, const uint8_t* msg, size_t len) {
  // A message that cannot be decoded or has a bad size is dropped and the connection kept, since
  // the scan already knows where the next one begins. Only a missing stream ends the connection.
  if (!d.stream) return false;
  uint8_t* m = const_cast<uint8_t*>(msg);
  size_t size = len;
  switch (msg[0]) {
    case kKeepAliveReply:
      d.armed = true;
      return true;
    case kStreamHeader: {
      if (len - kHeadSize > kMaxStreamHeaderBody) return true;
      StreamHeaderMsg h;
      if (CodecStreamHeader(kModeUnpack, m, &size, &h) < 0) return true;
      CMediaDataFrame* rec = d.stream->TakeRecord(h.header.size());
      // The header travels as a record through the same hand-over as the frames, marked by this
      // flag; an empty one has length 0 and no copy is made.
      rec->header = 1;
      rec->length = static_cast<int32_t>(h.header.size());
      if (rec->length > 0) memcpy(rec->payload, h.header.data(), h.header.size());
      d.stream->HandOver(rec);
      return true;
    }
    case kKeyFrame:
    case kFrame: {
      FrameMsg f;
      if (CodecFrame(kModeUnpack, msg[0], m, &size, &f) < 0) return true;
      if (f.length == 0 || f.length > kMaxFramePayload) return true;
      // Covers a large frame that arrived whole through the buffer. A small frame clears the mark
      // again, and receives return to full size.
      d.after_large = f.length >= kDirectReceiveMin;
      CMediaDataFrame* rec = d.stream->TakeRecord(f.length);
      rec->seq = f.seq;
      rec->timestamp = f.timestamp;
      rec->key = msg[0] == kKeyFrame ? 1 : 0;
      rec->length = static_cast<int32_t>(f.length);
      memcpy(rec->payload, f.payload, f.length);
      d.stream->HandOver(rec);
      return true;
    }
    default:
      return true;
  }
}

void media_client_t::DataSend(data_conn_t& d) {
  while (!d.blocked && d.fd >= 0) {
    // A new keep-alive needs the previous one fully sent and answered, and the interval over. A
    // ref of 0 marks the first, which does not wait for the interval.
    if (d.pending == 0 && d.armed && d.stream &&
        (d.ref == 0 || m_loop - d.ref > Tune().keepAliveMs)) {
      KeepAlive k;
      k.text = d.stream->TakeReceptionText();
      // Only possible while replies stop and frames keep coming: the oldest
      // part is what the server can still use.
      if (k.text.size() > kMaxReceptionText) k.text.resize(kMaxReceptionText);
      size_t size = 0;
      CodecKeepAlive(kModeSize, nullptr, &size, &k);
      if (CodecKeepAlive(kModePack, d.sbuf, &size, &k) == 0) {
        d.pending = size;
        d.sent = 0;
      }
      d.armed = false;
      // Setting the clock back after the first makes the second come early: with keepAliveMs 5000
      // and firstKeepAliveBackMs 3000 it would be due after just over 2000 ms.
      d.ref = d.ref == 0 ? m_loop - Tune().firstKeepAliveBackMs : m_loop;
    }
    if (d.pending == 0) return;
    ssize_t n = vkos::sendSome(d.fd, d.sbuf + d.sent, d.pending - d.sent);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // What is left stays in sbuf from the sent position on. Pass now watches for POLLOUT, and
        // DataReady lifts the block when the socket can take more.
        d.blocked = true;
        return;
      }
      DataClose(d);
      return;
    }
    d.last_send = m_loop;
    d.sent += static_cast<size_t>(n);
    if (d.sent >= d.pending) d.pending = d.sent = 0;
  }
}

void media_client_t::DataClose(data_conn_t& d) {
  CloseSocket(d.fd);
  d.start = d.fill = 0;
  // A large frame received only in part is thrown away here, as its remaining bytes can no longer
  // arrive.
  d.partial.reset();
  d.partial_missing = 0;
  d.after_large = false;
  d.pending = d.sent = 0;
  d.blocked = false;
  d.armed = true;
  d.ref = d.last_send = d.last_recv = 0;
  if (media_stream_t* s = d.stream) {
    // A stream the caller has already closed keeps the state that CloseStream gave it.
    if (!s->released) s->state = kStateBroken;
    s->data = nullptr;
    // Frames waiting in the slots are still delivered; a worker may need to
    // finish records left in the incoming list.
    s->Schedule();
  }
  d.stream = nullptr;
}

}  // namespace vkms
