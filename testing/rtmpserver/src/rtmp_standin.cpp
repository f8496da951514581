/*
 * Plays the server's side of RTMP for clients on the loopback interface. One thread accepts
 * connections and gives each a Session with its own reader thread, which does the handshake, then
 * records each message and answers it. Tests send through the same session from their own threads
 * and wait on its condition variable, which the reader notifies after a new record, a change of
 * state and its own end. The server holds a reference to each session until stop(), and a test may
 * hold its own for longer.
 */
#include "rtmpserver/rtmp_standin.h"

#include "vkos/vkos.h"
#include "vkrtmp/client.h"

#include <cerrno>

namespace rtmptest {

using vkrtmp::Amf0Value;

// A blocking-style transport over the accepted socket. Whole messages are
// written under one lock, so the reader thread's own acknowledgements and
// pongs never interleave with the test's sends.
class FdIo : public vkrtmp::ByteIo {
public:
    explicit FdIo(int fd) : m_fd(fd) {}
    ~FdIo() override { vkos::closeSocket(m_fd); }
    // Waits in slices of 100 ms, so that a stop request is noticed even when the client sends
    // nothing; a slice without data just starts the next one. A receive result of 0 or less
    // becomes kErrRead, so a closed connection ends the reader's loop like an error does.
    int read(void* buf, size_t size, size_t* nread) override
    {
        *nread = 0;
        for (;;) {
            if (m_stop.load())
                return vkrtmp::kErrTimeout;
            const int w = vkos::waitSocket(m_fd, vkos::kReadable, 100);
            if (w < 0)
                return vkrtmp::kErrRead;
            if (w == 0)
                continue;
            const ssize_t n = vkos::recvSome(m_fd, buf, size);
            if (n <= 0)
                return vkrtmp::kErrRead;
            *nread = static_cast<size_t>(n);
            m_recv += n;
            return 0;
        }
    }
    int write(const void* buf, size_t size, size_t* nwritten) override
    {
        // The lock spans the whole buffer, not single socket writes. On failure the reported count
        // stays 0, even if part of the buffer has gone out.
        std::lock_guard<std::mutex> g(m_write);
        if (nwritten)
            *nwritten = 0;
        if (m_fd < 0 || !vkos::sendAll(m_fd, buf, size, 10000))
            return vkrtmp::kErrWrite;
        m_sent += static_cast<int64_t>(size);
        if (nwritten)
            *nwritten = size;
        return 0;
    }
    int waitReadable(int ms) override { return vkos::waitSocket(m_fd, vkos::kReadable, ms); }
    int64_t recvBytes() const override { return m_recv; }
    int64_t sendBytes() const override { return m_sent; }
    void interrupt() override
    {
        // The flag is set before the shutdown, so a reader woken by it finds the flag on its next
        // round. The descriptor stays open until the destructor, so the reader cannot meet a
        // number that was reused for another socket.
        m_stop.store(true);
        vkos::shutdownSocket(m_fd);
    }

private:
    int m_fd;
    std::mutex m_write;
    std::atomic<bool> m_stop{false};
    int64_t m_recv = 0;
    // Changed under m_write but read by sendBytes() without it, hence atomic.
    std::atomic<int64_t> m_sent{0};
};

// The protocol keeps using the raw transport pointer, so m_io has to be declared before m_proto:
// it is then built first and destroyed last. The options are copied, so a later setOptions()
// affects new sessions only.
Session::Session(int fd, const ServerOptions& o)
    : m_opt(o), m_io(new FdIo(fd)), m_proto(new vkrtmp::Protocol(m_io.get()))
{
}

Session::~Session()
{
    // Without the interrupt the join would last as long as the client stays connected.
    m_io->interrupt();
    if (m_thread.joinable())
        m_thread.join();
}

void Session::run()
{
    // A failed handshake skips the loop and goes straight to the closed state, so
    // waitForPeerClose() also returns for a client that never got that far.
    int r = vkrtmp::handshakeWithClient(m_io.get());
    while (r == 0) {
        Received rec;
        r = m_proto->recvMessage(&rec.msg);
        if (r != 0)
            break;
        rec.isCommand = vkrtmp::decodeCommand(rec.msg, &rec.cmd) == 0;
        // Recorded before it is answered, so whoever sees the answer (or the
        // playing state) also finds the message in the record.
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_received.push_back(rec);
            m_cond.notify_all();
        }
        // Called without the lock, because handle() takes m_mutex itself for play and publish and
        // the mutex is not recursive.
        handle(rec);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    m_closed = true;
    m_cond.notify_all();
}

void Session::handle(const Received& r)
{
    if (!r.isCommand || !m_opt.answerCommands)
        return;
    const std::string& name = r.cmd.name;
    // Sent back in the _result and _error answers, so that the client can match them to its
    // request.
    const double tid = r.cmd.transactionId;
    if (name == "connect") {
        if (m_opt.connect == ConnectAnswer::Silent)
            return;
        if (m_opt.connect == ConnectAnswer::Refuse) {
            Amf0Value info = Amf0Value::makeObject();
            info.set("level", Amf0Value::makeString("error"))
                .set("code", Amf0Value::makeString("NetConnection.Connect.Rejected"))
                .set("description", Amf0Value::makeString("Connection rejected."));
            sendCommand(vkrtmp::kCsidCommand, 0,
                        {Amf0Value::makeString("_error"), Amf0Value::makeNumber(tid), Amf0Value::makeNull(), info});
            return;
        }
        // A refusal has returned before this point, so these two go out only ahead of an accepting
        // answer or the custom body.
        if (m_opt.windowAckSize)
            m_proto->sendWindowAckSize(m_opt.windowAckSize);
        if (m_opt.chunkSize)
            m_proto->sendSetChunkSize(m_opt.chunkSize);
        if (!m_opt.connectAnswerBody.empty()) {
            // The body is sent as it is, so it has to contain the command name and transaction id
            // itself.
            sendMessage(vkrtmp::kMsgAmf0Command, vkrtmp::kCsidCommand, 0, 0, m_opt.connectAnswerBody);
            return;
        }
        Amf0Value props = Amf0Value::makeObject();
        props.set("fmsVer", Amf0Value::makeString("FMS/3,5,3,888")).set("capabilities", Amf0Value::makeNumber(127));
        if (!m_opt.extprotocol.empty())
            props.set("extprotocol", Amf0Value::makeString(m_opt.extprotocol));
        Amf0Value info = Amf0Value::makeObject();
        info.set("level", Amf0Value::makeString("status"))
            .set("code", Amf0Value::makeString("NetConnection.Connect.Success"))
            .set("description", Amf0Value::makeString("Connection succeeded."))
            .set("objectEncoding", Amf0Value::makeNumber(0));
        sendCommand(vkrtmp::kCsidCommand, 0,
                    {Amf0Value::makeString("_result"), Amf0Value::makeNumber(tid), props, info});
    } else if (name == "createStream") {
        // Each createStream gets the same id, 1, because m_streamId does not advance; tags and
        // data are sent on that id as well.
        sendCommand(vkrtmp::kCsidCommand, 0,
                    {Amf0Value::makeString("_result"), Amf0Value::makeNumber(tid), Amf0Value::makeNull(),
                     Amf0Value::makeNumber(m_streamId)});
    } else if (name == "releaseStream" || name == "FCPublish") {
        Amf0Value undefined;
        undefined.type = vkrtmp::Amf0Type::Undefined;
        sendCommand(vkrtmp::kCsidCommand, 0,
                    {Amf0Value::makeString("_result"), Amf0Value::makeNumber(tid), Amf0Value::makeNull(), undefined});
    } else if (name == "play" || name == "publish") {
        const bool play = name == "play";
        m_proto->sendUserControl(vkrtmp::kUcStreamBegin, m_streamId);
        Amf0Value info = Amf0Value::makeObject();
        info.set("level", Amf0Value::makeString("status"))
            .set("code", Amf0Value::makeString(play ? "NetStream.Play.Start" : "NetStream.Publish.Start"));
        sendCommand(5, m_streamId,
                    {Amf0Value::makeString("onStatus"), Amf0Value::makeNumber(0), Amf0Value::makeNull(), info});
        // The state changes only after the status was sent, so a test woken by waitPlaying() sends
        // its first tag behind NetStream.Play.Start and not ahead of it.
        std::lock_guard<std::mutex> g(m_mutex);
        (play ? m_playing : m_publishing) = true;
        m_cond.notify_all();
    }
}

bool Session::sendMessage(uint8_t type, uint32_t csid, uint32_t ts, uint32_t streamId, const std::vector<uint8_t>& body)
{
    return m_proto->sendMessage(type, csid, ts, streamId, body.data(), body.size()) == 0;
}

bool Session::sendTag(uint8_t type, uint32_t ts, const std::vector<uint8_t>& body)
{
    // Audio and video have a chunk stream each; everything else shares 5 with sendData() and
    // onStatus.
    const uint32_t csid = type == vkrtmp::kMsgAudio ? 4 : type == vkrtmp::kMsgVideo ? 6 : 5;
    return sendMessage(type, csid, ts, m_streamId, body);
}

bool Session::sendCommand(uint32_t csid, uint32_t streamId, const std::vector<Amf0Value>& values)
{
    return m_proto->sendCommand(csid, streamId, values) == 0;
}

bool Session::sendData(const std::vector<Amf0Value>& values)
{
    return sendMessage(vkrtmp::kMsgAmf0Data, 5, 0, m_streamId, vkrtmp::amf0Encode(values));
}

bool Session::sendPing(uint32_t timestamp)
{
    return m_proto->sendUserControl(vkrtmp::kUcPingRequest, timestamp) == 0;
}

bool Session::sendSetChunkSize(uint32_t size)
{
    return m_proto->sendSetChunkSize(size) == 0;
}

// Bypasses the protocol layer: the bytes get no chunk header and the protocol's state does not
// learn of them. They still pass the transport's lock, so one call's bytes stay together.
bool Session::sendRaw(const std::vector<uint8_t>& bytes)
{
    size_t n = 0;
    return m_io->write(bytes.data(), bytes.size(), &n) == 0;
}

// Only signals the reader and does not wait for it; the destructor joins. What was recorded stays
// readable.
void Session::close()
{
    m_io->interrupt();
}

std::vector<Received> Session::received()
{
    // Returns a copy, since the reader may append to the record at any moment.
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

bool Session::waitFor(const std::function<bool(const Received&)>& match, int timeout_ms, Received* out, size_t nth)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    // Each wake-up scans the record from its start, so messages that came before the call count
    // too. seen grows only on a match: with nth = 2 and the commands connect, play, play, a match
    // on play finds the third message. match runs with m_mutex held, so it must not call
    // received() or another wait of this session.
    const auto found = [&]() -> const Received* {
        size_t seen = 0;
        for (const auto& r : m_received)
            if (match(r) && ++seen == nth)
                return &r;
        return nullptr;
    };
    if (!m_cond.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return found() != nullptr; }))
        return false;
    // The lock is still held here, so the reader cannot append and move the element while it is
    // copied.
    if (out)
        *out = *found();
    return true;
}

bool Session::waitForCommand(const std::string& name, int timeout_ms, Received* out)
{
    return waitFor([&](const Received& r) { return r.isCommand && r.cmd.name == name; }, timeout_ms, out);
}

bool Session::waitForPong(uint32_t timestamp, int timeout_ms)
{
    return waitFor(
        [&](const Received& r) {
            // A user control payload is a two-byte event type and, for a pong, the four-byte
            // timestamp, both big-endian: 00 07 00 00 03 E8 answers a ping with timestamp 1000.
            // The size check comes first, as it guards the indexing.
            const auto& p = r.msg.payload;
            return r.msg.type == vkrtmp::kMsgUserControl && p.size() >= 6 && p[0] == 0 && p[1] == vkrtmp::kUcPingResponse
                && ((uint32_t(p[2]) << 24) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 8) | p[5]) == timestamp;
        },
        timeout_ms);
}

// cond is evaluated with m_mutex held, so it may read the flags directly. They are not reset once
// set, so a wait that begins after the event returns at once.
bool Session::waitState(const std::function<bool()>& cond, int timeout_ms)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cond.wait_for(lk, std::chrono::milliseconds(timeout_ms), cond);
}

bool Session::waitPlaying(int timeout_ms)
{
    return waitState([this] { return m_playing; }, timeout_ms);
}

bool Session::waitPublishing(int timeout_ms)
{
    return waitState([this] { return m_publishing; }, timeout_ms);
}

bool Session::waitForPeerClose(int timeout_ms)
{
    return waitState([this] { return m_closed; }, timeout_ms);
}

StandinServer::StandinServer(ServerOptions o) : m_opt(std::move(o)) {}

StandinServer::~StandinServer()
{
    stop();
}

void StandinServer::setOptions(const ServerOptions& o)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_opt = o;
}

bool StandinServer::start(uint16_t port)
{
    // m_port is filled in before the thread starts, so port() is valid as soon as start() returns
    // true. m_stop is not cleared here, so a stopped server cannot be started again.
    m_listen = vkos::tcpListenLoopback(port, &m_port);
    if (m_listen < 0)
        return false;
    m_thread = std::thread([this] { acceptLoop(); });
    return true;
}

void StandinServer::acceptLoop()
{
    while (!m_stop.load()) {
        // The short wait bounds how long stop() has to wait for this loop to see m_stop.
        const int fd = vkos::tcpAccept(m_listen, 100);
        if (fd < 0)
            continue;
        std::shared_ptr<Session> s;
        std::function<void(std::shared_ptr<Session>)> cb;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // Session's constructor is private and open to this class as a friend, which
            // std::make_shared could not use.
            s.reset(new Session(fd, m_opt));
            // m_all keeps the session alive until stop(), while m_pending hands it out once
            // through waitForSession().
            m_all.push_back(s);
            m_pending.push_back(s);
            cb = m_onSession;
            m_cond.notify_all();
        }
        // The thread gets a raw pointer. A shared one could become the last reference, and the
        // destructor would then run on the session's own thread and try to join itself.
        Session* raw = s.get();
        s->m_thread = std::thread([raw] { raw->run(); });
        // Runs outside the lock, so the callback may call the server's methods; until it returns,
        // no further client is accepted.
        if (cb)
            cb(s);
    }
}

std::shared_ptr<Session> StandinServer::waitForSession(int timeout_ms)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    if (!m_cond.wait_for(lk, std::chrono::milliseconds(timeout_ms), [this] { return !m_pending.empty(); }))
        return nullptr;
    // Sessions are handed out in the order in which they connected.
    auto s = m_pending.front();
    m_pending.erase(m_pending.begin());
    return s;
}

void StandinServer::stop()
{
    m_stop.store(true);
    // The accepting thread has to end first: after that no session can be added and nothing uses
    // the listening socket any more.
    if (m_thread.joinable())
        m_thread.join();
    vkos::closeSocket(m_listen);
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Swapped out so that closing sessions, and joining their threads when the last reference
        // goes, happens without the lock. A session that a test still holds is disconnected here
        // but lives on until the test lets go of it.
        all.swap(m_all);
        m_pending.clear();
    }
    for (auto& s : all)
        s->close();
}

} // namespace rtmptest
