/*
 * Accepts loopback connections on one thread and gives each client a Session with its own reader
 * thread. The reader cuts the byte stream into messages, records them and sends the replies; after
 * a successful handshake answer it may start a second thread for the established callback.
 * Recorded messages and state flags are shared under m_mutex, with m_cond waking the waiters,
 * while m_send_mutex keeps writes from different threads apart. Shutdown ends the accept thread
 * first, then shuts the sessions' sockets down, and the threads are joined when a Session is
 * destroyed. The Annex-B splitter at the end stands apart and works on plain bytes.
 */
#include "qbmpserver/standin_server.h"

#include "qbmp_bytes.h"
#include "vkos/vkos.h"

#include <cerrno>
#include <chrono>

using namespace qbmp_sdk;

namespace qbmptest {

namespace {
// 16777216 bytes; the limit handed to the message parser in readLoop.
constexpr size_t kMaxMessage = 16u << 20;
}

// ---- session --------------------------------------------------------------

Session::Session(int fd, const ServerOptions& o, std::function<void(Session&)> on_established)
    : m_fd(fd), m_opt(o), m_on_established(std::move(on_established))
{
    // Started in the body, when all members exist, since the reader uses them at once.
    m_reader = std::thread([this] { readLoop(); });
}

Session::~Session()
{
    m_stop = true;
    // Done without m_send_mutex, because a send stuck on a full socket would be holding it.
    vkos::shutdownSocket(m_fd);
    // The reader goes first: it is the thread that assigns m_streamer, so only after this join is
    // the check below reliable. The second join waits for the established callback, which
    // therefore has to return once sends fail or peerClosed() is true.
    if (m_reader.joinable())
        m_reader.join();
    if (m_streamer.joinable())
        m_streamer.join();
    std::lock_guard<std::mutex> g(m_send_mutex);
    vkos::closeSocket(m_fd);
}

bool Session::sendRaw(const void* data, size_t n)
{
    // One lock for the whole buffer: the reader's replies, the streamer and the test's own thread
    // may all send at the same time.
    std::lock_guard<std::mutex> g(m_send_mutex);
    if (m_fd < 0)
        return false;
    return vkos::sendAll(m_fd, data, n, 5000);
}

bool Session::sendMessage(uint16_t type, const std::string& payload)
{
    // Two bytes of type, four of payload length, then the payload: 28 bytes of text make a 34-byte
    // message.
    std::vector<uint8_t> buf(6 + payload.size());
    putU16(buf.data(), type);
    putU32(buf.data() + 2, static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), buf.begin() + 6);
    return sendRaw(buf.data(), buf.size());
}

bool Session::sendMessage(const QbmpMessage& m)
{
    QbmpSendMsg msg;
    if (m.encode(&msg) != 0)
        return false;
    std::vector<uint8_t> buf(msg.header, msg.header + msg.header_len);
    buf.insert(buf.end(), msg.payload, msg.payload + msg.payload_len);
    return sendRaw(buf.data(), buf.size());
}

bool Session::sendFrame(int kind, const void* data, size_t n, uint64_t ts, const QbmpStreamMeta& meta, uint32_t attr)
{
    QbmpFrameData f;
    f.kind = kind;
    f.data = static_cast<const uint8_t*>(data);
    f.length = static_cast<uint32_t>(n);
    f.timestamp = ts;
    f.attribute = attr;
    f.meta = meta;
    QbmpSendMsg msg;
    if (f.encode(&msg) != 0)
        return false;
    // Held across both sends. Otherwise a pong from the reader thread could land between header
    // and payload, and the client would take it for frame data.
    std::lock_guard<std::mutex> g(m_send_mutex);
    if (m_fd < 0)
        return false;
    return vkos::sendAll(m_fd, msg.header, msg.header_len, 5000) && vkos::sendAll(m_fd, msg.payload, msg.payload_len, 5000);
}

void Session::close()
{
    // Ends the reader loop at its next check. The descriptor itself stays open until the
    // destructor, so the reader never polls a number the system has given to another socket.
    m_stop = true;
    std::lock_guard<std::mutex> g(m_send_mutex);
    vkos::shutdownSocket(m_fd);
}

bool Session::waitForHandshake(int timeout_ms)
{
    std::unique_lock<std::mutex> l(m_mutex);
    // The predicate is checked before waiting, so a handshake that finished earlier returns at
    // once.
    return m_cond.wait_for(l, std::chrono::milliseconds(timeout_ms), [this] { return m_have_handshake; });
}

QbmpMessagePayloadHandshakeReq Session::handshake()
{
    std::lock_guard<std::mutex> l(m_mutex);
    // A copy taken under the lock; before the request arrives it holds only default values.
    return m_handshake;
}

std::vector<ReceivedMessage> Session::received()
{
    std::lock_guard<std::mutex> l(m_mutex);
    return m_received;
}

size_t Session::countOf(uint16_t type)
{
    std::lock_guard<std::mutex> l(m_mutex);
    size_t n = 0;
    for (const auto& m : m_received)
        n += m.type == type;
    return n;
}

bool Session::waitForMessage(uint16_t type, int timeout_ms, ReceivedMessage* out, size_t nth)
{
    std::unique_lock<std::mutex> l(m_mutex);
    const ReceivedMessage* found = nullptr;
    // Each wake-up recounts from the start of the list, with nth counted from 1: for received
    // types 1, 1025, 1025, asking for the second 1025 finds the third entry.
    const bool ok = m_cond.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] {
        size_t n = 0;
        for (const auto& m : m_received)
            if (m.type == type && ++n == nth) {
                found = &m;
                return true;
            }
        return false;
    });
    // found points into m_received, which may reallocate on the next push_back; it stays valid
    // here because the lock is still held.
    if (ok && out)
        *out = *found;
    return ok;
}

bool Session::waitForPeerClose(int timeout_ms)
{
    std::unique_lock<std::mutex> l(m_mutex);
    return m_cond.wait_for(l, std::chrono::milliseconds(timeout_ms), [this] { return m_peer_closed; });
}

bool Session::peerClosed()
{
    std::lock_guard<std::mutex> l(m_mutex);
    return m_peer_closed;
}

void Session::readLoop()
{
    std::vector<uint8_t> buf;
    uint8_t chunk[65536];
    while (!m_stop) {
        // Leaves the data in the kernel's buffers but still wakes to see m_stop. In this mode a
        // close by the client goes unnoticed.
        if (!m_opt.read_client) {
            vkos::sleepMs(5);
            continue;
        }
        // The 50 ms limit bounds how long a stop request can go unseen.
        const int w = vkos::waitSocket(m_fd, vkos::kReadable, 50);
        if (w < 0)
            break;
        if (w == 0)
            continue;
        const ssize_t n = vkos::recvSome(m_fd, chunk, sizeof chunk);
        // 0 means the client closed its side; a would-block error only means there is nothing to
        // read yet.
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            break;
        }
        buf.insert(buf.end(), chunk, chunk + n);
        // One read may hold several messages or only part of one. pos passes each complete
        // message, and the rest stays in buf for the next read: after messages of 30 and 26 bytes,
        // 56 bytes are erased.
        size_t pos = 0;
        QbmpMsgView v;
        int r;
        while ((r = qbmpNextMessage(buf.data() + pos, buf.size() - pos, kMaxMessage, &v)) == 1) {
            ReceivedMessage m;
            m.type = v.type;
            m.payload.assign(v.payload, v.payload + v.payload_len);
            handle(m);
            pos += v.total;
        }
        buf.erase(buf.begin(), buf.begin() + static_cast<long>(pos));
        if (r < 0)
            break;
    }
    // Reached on every way out of the loop, so the flag also turns true after a local close() or a
    // parse error. Streaming callbacks rely on it to end.
    std::lock_guard<std::mutex> l(m_mutex);
    m_peer_closed = true;
    m_cond.notify_all();
}

void Session::handle(const ReceivedMessage& m)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Only the first request is answered; a repeated one is recorded and gets no reply.
        if (!m_handshake_seen && m.type == QBMP_MSG_HANDSHAKE_REQ) {
            m_handshake.decode(m.payload.data(), static_cast<uint32_t>(m.payload.size()));
            m_handshake_seen = true;
            first = true;
        }
        // Recorded before any reply goes out, so waitForMessage can return ahead of the answer,
        // unlike waitForHandshake.
        m_received.push_back(m);
        m_cond.notify_all();
    }
    // m_mutex is released by now, so a slow send or a blocking before_answer does not hold up the
    // waiters. It does hold up the reading of further messages.
    if (first) {
        if (m_opt.answer_handshake) {
            if (m_opt.before_answer)
                m_opt.before_answer();
            if (!m_opt.answer_payload.empty()) {
                sendMessage(m_opt.answer_type, m_opt.answer_payload);
            } else {
                QbmpMessagePayloadRes res(m_opt.answer_type);
                res.result = m_opt.result;
                res.public_key = m_opt.public_key;
                sendMessage(res);
            }
        }
        // Only now: a waiter that sends a frame at once must not get it onto
        // the wire ahead of the answer (the client takes the first message
        // as the answer, whatever it is, and the frame would be lost).
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_have_handshake = true;
            m_cond.notify_all();
        }
        // Runs at most once per session, since first is true only once; assigning to a thread that
        // is still joinable would terminate the program.
        if (m_opt.answer_handshake) {
            if (m_on_established && m_opt.result == 0)
                m_streamer = std::thread([this] { m_on_established(*this); });
        }
        return;
    }
    if (m.type == QBMP_MSG_HEARTBEAT_PING && m_opt.answer_pings) {
        sendMessage(QbmpMessageHeartBeatPong());
        return;
    }
    if (!m_opt.answer_requests)
        return;
    // Stays 0 for types without a reply, including a ping when answer_pings is off.
    uint16_t answer = 0;
    switch (m.type) {
    case QBMP_MSG_PLAYBACK_SPEED_REQ: answer = QBMP_MSG_PLAYBACK_SPEED_RES; break;
    case QBMP_MSG_PLAYBACK_SKIP_REQ: answer = QBMP_MSG_PLAYBACK_SKIP_RES; break;
    case QBMP_MSG_PLAYBACK_START_TIME_REQ: answer = QBMP_MSG_PLAYBACK_START_TIME_RES; break;
    case QBMP_MSG_TALK_START: answer = QBMP_MSG_TALK_START_RES; break;
    case QBMP_MSG_TALK_STOP: answer = QBMP_MSG_TALK_STOP_RES; break;
    default: break;
    }
    if (answer) {
        QbmpMessagePayloadRes res(answer);
        sendMessage(res);
    }
}

// ---- server ---------------------------------------------------------------

StandinServer::StandinServer(ServerOptions o) : m_opt(std::move(o)) {}

StandinServer::~StandinServer()
{
    stop();
}

bool StandinServer::start(uint16_t port)
{
    // With port 0 the system picks a free port, and m_port receives the real number.
    m_listen = vkos::tcpListenLoopback(port, &m_port);
    if (m_listen < 0)
        return false;
    m_stop = false;
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void StandinServer::stop()
{
    m_stop = true;
    // Joined before the socket is closed, as the thread still accepts on it. After this no new
    // session can appear, so the swap below takes them all.
    if (m_acceptor.joinable())
        m_acceptor.join();
    vkos::closeSocket(m_listen);
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        sessions.swap(m_sessions);
    }
    // Runs outside m_mutex because close() may wait for a send in progress. A session that a
    // caller still holds lives on until that pointer is released.
    for (auto& s : sessions)
        s->close();
}

std::string StandinServer::address(const std::string& mode, const std::string& stream, const std::string& token) const
{
    return "qbmp://127.0.0.1:" + std::to_string(m_port) + "/" + mode + "/" + stream + "?token=" + token;
}

void StandinServer::acceptLoop()
{
    while (!m_stop) {
        const int fd = vkos::tcpAccept(m_listen, 50);
        if (fd < 0)
            continue;
        vkos::setNoDelay(fd, true);
        // The options are copied here, so a change through options() reaches only clients accepted
        // later. Plain new is used because the constructor is private and make_shared could not
        // call it.
        std::shared_ptr<Session> s(new Session(fd, m_opt, m_on_established));
        std::lock_guard<std::mutex> g(m_mutex);
        m_sessions.push_back(std::move(s));
        m_cond.notify_all();
    }
}

std::shared_ptr<Session> StandinServer::waitForSession(int timeout_ms, size_t nth)
{
    std::unique_lock<std::mutex> l(m_mutex);
    if (!m_cond.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return m_sessions.size() >= nth; }))
        return nullptr;
    // Sessions stay listed after their client has gone, so the numbering from 1 does not shift
    // until stop().
    return m_sessions[nth - 1];
}

size_t StandinServer::sessionCount()
{
    std::lock_guard<std::mutex> l(m_mutex);
    return m_sessions.size();
}

// ---- Annex-B splitting ------------------------------------------------------

std::vector<AccessUnit> splitAnnexB(const std::vector<uint8_t>& s, bool hevc)
{
    // NAL unit starts (offset of the start code) and header offsets.
    struct Nal {
        size_t start, header;
    };
    std::vector<Nal> nals;
    for (size_t i = 0; i + 3 <= s.size();) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // Takes in the extra zero of a four-byte start code: for 00 00 00 01 67 at offset 0
            // the match is at 1, start is 0 and header is 4.
            const size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            nals.push_back({start, i + 3});
            i += 3;
        } else {
            ++i;
        }
    }
    std::vector<AccessUnit> units;
    AccessUnit cur;
    bool cur_has_slice = false;
    for (size_t k = 0; k < nals.size(); ++k) {
        const size_t h = nals[k].header;
        const size_t end = k + 1 < nals.size() ? nals[k + 1].start : s.size();
        // Two start codes in a row leave no header byte to read.
        if (h >= end)
            continue;
        bool starts_au = false, slice = false, key = false;
        if (!hevc) {
            const int type = s[h] & 0x1F;
            slice = type == 1 || type == 5;
            key = type == 5;
            // SEI, parameter sets and delimiters open a new unit only once the current one has a
            // slice, so a run of them stays with the picture that follows. For slices, a
            // first_mb_in_slice of 0 is coded as a single 1 bit, hence the test of the top bit.
            if (type == 9 || type == 7 || type == 8 || type == 6)
                starts_au = cur_has_slice;
            else if (slice && h + 1 < end)
                starts_au = cur_has_slice && (s[h + 1] & 0x80); // first_mb_in_slice == 0
        } else {
            // The type sits in bits 1 to 6 of a two-byte header: 0x40 gives 32, a parameter set,
            // and 0x26 gives 19, a key picture. Slice data therefore begins at h + 2.
            const int type = (s[h] >> 1) & 0x3F;
            slice = type <= 31;
            key = type >= 16 && type <= 23;
            if (type >= 32 && type <= 35)
                starts_au = cur_has_slice;
            else if (slice && h + 2 < end)
                starts_au = cur_has_slice && (s[h + 2] & 0x80); // first_slice_segment_in_pic_flag
        }
        // The cut comes before this NAL unit is added, so it becomes the first of the new unit.
        if (starts_au) {
            units.push_back(std::move(cur));
            cur = AccessUnit();
            cur_has_slice = false;
        }
        cur.bytes.insert(cur.bytes.end(), s.begin() + static_cast<long>(nals[k].start), s.begin() + static_cast<long>(end));
        cur.key = cur.key || key;
        cur_has_slice = cur_has_slice || slice;
    }
    // No later NAL unit closes the last access unit. Input without start codes yields an empty
    // result.
    if (!cur.bytes.empty())
        units.push_back(std::move(cur));
    return units;
}

} // namespace qbmptest
