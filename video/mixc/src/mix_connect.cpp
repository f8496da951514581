/*
 * Runs one TCP connection of the protocol, from address to shutdown. connect() opens the socket
 * and queues the handshake request, and startThreads() then starts a writer that drains the send
 * buffer and a reader that collects incoming bytes. received() cuts whole messages out of that
 * stream and dispatch() turns them into calls to callbacks shared by all connections, made on the
 * read thread. Requests, heartbeats and replies pass through queue(), which fills the send buffer
 * under m_send_lock. stop() merely signals; the threads end by themselves, and the socket must
 * stay open until both are done.
 */
#include "mix_connect.h"

#include "mix_log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace mix {

using namespace protocol::qbmp;

namespace {

// Upper bound of one receive and of one copy taken from the send buffer; each thread keeps such a
// block on its own stack.
constexpr size_t kChunk = 2048;
// Range accepted for the number inside an event message. The callback gets that number minus the
// base, so 769 arrives as 4 and 783 as 18.
constexpr int kEventFirstValue = 769;
constexpr int kEventLastValue = 783;
constexpr int kEventCodeBase = 765;

// Do-nothing defaults keep the callback pointers non-null, so the code that calls them needs no
// check.
void noEvent(QMIXC_HANDLE, int32_t, int32_t) {}
void noData(QMIXC_HANDLE, int32_t, const void*, int32_t, int32_t) {}
void noCmd(QMIXC_HANDLE, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

// Atomic because an application may register callbacks while read threads are loading them.
std::atomic<QmixcEventCallback> g_on_event{noEvent};
std::atomic<QmixcDataCallback> g_on_data{noData};
std::atomic<QmixcCmdCallback> g_on_cmd{noCmd};

// Set for as long as readLoop() runs on this thread. It lets an export called from inside a
// callback notice that it is on a connection's own read thread.
thread_local QmixcConnect* t_read_connection = nullptr;

bool wouldBlock(int e)
{
    // EINTR counts too: an interrupted call moved no data and is simply tried again.
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

} // namespace

Tuning& tuning()
{
    // Not deleted, so threads still running while the process exits can go on reading it.
    static Tuning* t = new Tuning;
    return *t;
}

void callbacksRegister(QmixcEventCallback ev, QmixcDataCallback data, QmixcCmdCallback cmd)
{
    // A null argument leaves the earlier callback in place, so passing null does not unregister.
    // The three are stored one after another, not as one step.
    if (ev)
        g_on_event = ev;
    if (data)
        g_on_data = data;
    if (cmd)
        g_on_cmd = cmd;
}

void raiseEvent(QMIXC_HANDLE h, int code, int user)
{
    // The callback runs on the calling thread: the read thread for most events, the thread inside
    // connect() for a failed connect.
    g_on_event.load()(h, code, user);
}

QmixcConnect* currentReadThreadConnection()
{
    return t_read_connection;
}

QmixcConnect::QmixcConnect(QMIXC_HANDLE handle) : m_handle(handle) {}

QmixcConnect::~QmixcConnect()
{
    // Must come before the joins: the loops end on the cleared flag, and without it a join could
    // wait forever.
    stop();
    for (std::thread* t : {&m_read_thread, &m_write_thread}) {
        if (!t->joinable())
            continue;
        // The last reference may be dropped on one of these threads. Joining itself would throw,
        // and an exception leaving a destructor ends the process.
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
    // Closed only here, once no thread of the connection can use the
    // descriptor any more: a number closed earlier may already name another
    // connection's socket.
    vkos::closeSocket(m_socket);
}

bool QmixcConnect::connect(const char* address, int user)
{
    // Computed before parsing so that the parse failures can show it too; the messages print this
    // form instead of the raw address.
    m_log_address = addressForLog(address);
    const char* a = m_log_address.c_str();
    // A parse failure returns before any socket exists and raises no event; the caller learns of
    // it from the return value alone.
    switch (parseAddress(address, &m_addr)) {
    case AddressError::None: break;
    case AddressError::Null:
    case AddressError::NoScheme:
        MIXLOG(LOG_ERROR, "Connect(%s):can not find :// in url when find strProtocol", a);
        return false;
    case AddressError::NoHost:
        MIXLOG(LOG_ERROR, "Connect(%s)can not find : in url when find server ip", a);
        return false;
    case AddressError::NoPort:
        MIXLOG(LOG_ERROR, "Connect(%s):can not find / in url when find port", a);
        return false;
    case AddressError::NoMode:
        MIXLOG(LOG_ERROR, "Connect(%s):can not find / in url when find strMode", a);
        return false;
    case AddressError::NoStreamName:
        MIXLOG(LOG_ERROR, "Connect(%s):can not find ?token in url when find stream names", a);
        return false;
    case AddressError::EmptyToken:
        MIXLOG(LOG_ERROR, "token is empty, url=%s", a);
        return false;
    }
    // Zero means "not given" and leaves the value m_user already has.
    if (user != 0)
        m_user = user;

    // The server is a dotted IPv4 address; names are not resolved, and a
    // port outside 1..65535 can never be reached.
    in_addr probe{};
    // Preset for the case where the check below skips tcpConnect. With port 70000, for example, fd
    // stays invalid and err stays EINVAL, so the ordinary failure branch logs it and raises the
    // event.
    int err = EINVAL;
    int fd = vkos::kInvalidSocket;
    if (inet_pton(AF_INET, m_addr.host.c_str(), &probe) == 1 && m_addr.port > 0 && m_addr.port <= 65535)
        fd = vkos::tcpConnect(m_addr.host, static_cast<uint16_t>(m_addr.port), tuning().connect_timeout_ms, &err);
    // The process or the system has run out of descriptors. Unlike the next branch, this one
    // raises no event.
    if (fd < 0 && (err == EMFILE || err == ENFILE)) {
        // No socket could be made at all: nothing was tried on the network.
        MIXLOG(LOG_ERROR, "socket error=%d", err);
        return false;
    }
    if (fd < 0) {
        MIXLOG(LOG_ERROR, "connect with %s:%d failed, err=%d", m_addr.host.c_str(), m_addr.port, err);
        // Raised before connect() returns, so the callback sees a handle that the caller has not
        // been given and will not get.
        raiseEvent(m_handle, QMIXC_EVENT_CONNECT_FAILED, m_user);
        return false;
    }
    m_socket = fd;
    // Both loops depend on non-blocking calls: a send or receive that blocked would keep its
    // thread from looking at the running flag.
    if (!vkos::setNonBlocking(fd, true) || !vkos::setKeepAlive(fd, 30000, 2000)) {
        vkos::closeSocket(m_socket);
        return false;
    }
    QbmpMessagePayloadHandshakeReq req;
    req.mode = m_addr.mode;
    req.stream_name = m_addr.stream_name;
    req.token = m_addr.token;
    req.role = 1;
    const std::string json = req.json();
    // Queued while no thread runs and the handle is not yet registered, so nothing can get ahead
    // of it and the handshake is the first message on the wire.
    if (json.empty() || !queue(MSG_HANDSHAKE_REQ, json)) {
        vkos::closeSocket(m_socket);
        return false;
    }
    return true;
}

// Call once, after connect() has succeeded. On false no thread of the connection is left running.
bool QmixcConnect::startThreads()
{
    // The write thread first: if the read thread cannot start, no event has
    // been raised for a connection the caller never sees.
    m_write_state = STATE_RUNNING;
    try {
        m_write_thread = std::thread([this] { writeLoop(); });
    } catch (...) {
        m_write_state = STATE_ENDED;
        return false;
    }
    // Set before the thread exists. A reader that ended at once would store STATE_ENDED, and a
    // later STATE_RUNNING would overwrite it and leave the check thread polling without end.
    m_read_state = STATE_RUNNING;
    try {
        m_read_thread = std::thread([this] { readLoop(); });
    } catch (...) {
        m_read_state = STATE_ENDED;
        // The writer is already running here, so it has to be told to stop before the join below
        // can return.
        stop();
        m_write_thread.join();
        return false;
    }
    return true;
}

void QmixcConnect::stop()
{
    // Flag first, then wake: the other way round the reader could wake, still see the flag set and
    // go back to waiting. The writer has no waker and notices the flag between sends or after a
    // short wait. Nothing is joined here, so a callback may call this on the read thread.
    m_running = false;
    m_waker.wake();
}

// The check thread calls this after both states read STATE_ENDED, so the joins are short. It must
// not run on either of the connection's own threads.
void QmixcConnect::joinThreads()
{
    if (m_read_thread.joinable())
        m_read_thread.join();
    if (m_write_thread.joinable())
        m_write_thread.join();
}

// Takes a message whole or not at all; false means nothing was added. Callers on several threads
// may use it at once, because header and payload go in under one hold of the lock and messages
// cannot interleave.
bool QmixcConnect::queue(uint16_t type, const void* payload, size_t n)
{
    if (n > kMaxPayload)
        return false;
    uint8_t h[kHeaderSize];
    QbmpMessageHeader(type, static_cast<uint32_t>(n)).encode(h);
    std::lock_guard<std::mutex> g(m_send_lock);
    // Media frames have a limit and a dropping rule of their own in admitFrame(); other messages
    // are measured, header included, against kSendLimit.
    if (type == MSG_FRAME) {
        if (!admitFrame(static_cast<const uint8_t*>(payload), n))
            return false;
    } else if (m_send.size() + sizeof h + n > kSendLimit) {
        noteDropping("requests");
        return false;
    }
    // Room for the whole message first: a header never goes without its payload.
    if (!m_send.reserve(sizeof h + n))
        return false;
    // Neither append can fail after the reserve above, so their results are not looked at.
    m_send.append(h, sizeof h);
    m_send.append(payload, n);
    // A message got through, so the next drop is logged again.
    m_dropping = false;
    return true;
}

// Under the send lock. A Qav frame names its type in its fourth byte; what
// is no Qav video frame (audio, anything else) stands on its own.
bool QmixcConnect::admitFrame(const uint8_t* p, size_t n)
{
    // The null and length tests come first, so p[3] is not read from a payload shorter than four
    // bytes.
    const bool qav = p && n >= 4 && std::memcmp(p, "qav", 3) == 0;
    const bool key = qav && p[3] == QAV_FRAME_VIDEO_I;
    const bool dependent = qav && (p[3] == QAV_FRAME_VIDEO_P || p[3] == QAV_FRAME_VIDEO_B);
    if (dependent && m_drop_until_key)
        return false;
    if (m_send.size() + kHeaderSize + n > kSendFrameLimit) {
        // The pictures that follow a lost video frame cannot be decoded.
        if (key || dependent)
            m_drop_until_key = true;
        noteDropping("frames");
        return false;
    }
    if (key)
        m_drop_until_key = false;
    return true;
}

void QmixcConnect::noteDropping(const char* what)
{
    // One warning per run of drops instead of one per message. The flag and m_send are guarded by
    // the send lock, which the callers already hold.
    if (m_dropping)
        return;
    m_dropping = true;
    MIXLOG(LOG_WARN, "handle=" MIX_H " send buffer holds %zu bytes the server has not taken, dropping %s",
           MIX_HV(m_handle), m_send.size(), what);
}

size_t QmixcConnect::pendingSendBytes()
{
    // GrowBuffer has no locking of its own, and the writer may be consuming from it.
    std::lock_guard<std::mutex> g(m_send_lock);
    return m_send.size();
}

void QmixcConnect::sentForTest(size_t n)
{
    std::lock_guard<std::mutex> g(m_send_lock);
    // Takes n bytes off the front as if the socket had accepted them.
    m_send.consume(n);
}

// ---- receiving ----------------------------------------------------------------

bool QmixcConnect::received(const uint8_t* data, size_t n)
{
    // TCP keeps no message borders: a chunk may hold part of a message or several. Bytes are
    // collected first and cut up below; returning false makes the reader end the connection.
    if (!m_recv.append(data, n)) {
        MIXLOG(LOG_ERROR, "handle=" MIX_H " receive buffer can not grow by %zu bytes", MIX_HV(m_handle), n);
        return false;
    }
    // Handles each complete message in turn. A remainder too short for a header or its payload
    // stays in m_recv until more bytes arrive.
    while (m_recv.size() >= kHeaderSize) {
        QbmpMessageHeader h;
        h.decode(m_recv.data());
        // Checked before waiting or allocating, so a bad length from the peer can neither keep the
        // buffer growing nor ask for a huge block.
        if (h.length > kMaxPayload) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H ", head payload length=%u, it's too long more than 256m, may be there is an error happend",
                   MIX_HV(m_handle), h.length);
            return false;
        }
        const size_t total = kHeaderSize + h.length;
        if (m_recv.size() < total)
            break;
        // A copy of its own lets the bytes leave m_recv before any callback runs. The nothrow form
        // turns a lack of memory into a false return rather than an exception leaving the thread.
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total]);
        if (!block) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " no memory for a message of %zu bytes", MIX_HV(m_handle), total);
            return false;
        }
        m_recv.peek(block.get(), total);
        m_recv.consume(total);
        if (!dispatch(h.type, block.get() + kHeaderSize, h.length))
            return false;
    }
    return true;
}

// True keeps the connection, false makes readLoop() end it with an error event. Callbacks run
// right here, so a slow one holds up receiving, and p is valid only until this call returns
// because received() then frees the block.
bool QmixcConnect::dispatch(uint16_t type, const uint8_t* p, uint32_t n)
{
    const uintptr_t hv = MIX_HV(m_handle);
    const char* stream = m_addr.stream_name.c_str();
    // Loaded once, so registering new callbacks meanwhile does not affect the message in hand.
    QmixcDataCallback on_data = g_on_data.load();
    QmixcCmdCallback on_cmd = g_on_cmd.load();
    switch (type) {
    case MSG_HANDSHAKE_RES: {
        QbmpMessagePayloadRes res;
        if (!res.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H ", play mode=%s, stream=%s decode handshake error", hv, m_addr.mode.c_str(), stream);
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data handshake failed", hv);
            return false;
        }
        // A refused handshake raises no event here; the false return leads to the error event at
        // the end of readLoop().
        if (res.result != 0) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H ", stream=%s handshake failed, res=%d", hv, stream, res.result);
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data handshake failed", hv);
            return false;
        }
        raiseEvent(m_handle, QMIXC_EVENT_HANDSHAKE_OK, m_user);
        MIXLOG(LOG_INFO, "handshake connect with %s:%d success", m_addr.host.c_str(), m_addr.port);
        MIXLOG(LOG_INFO, "handle=" MIX_H ", play mode=%s, stream=%s handshake succes", hv, m_addr.mode.c_str(), stream);
        return true;
    }
    case MSG_METADATA: {
        QavFrameMetaData meta;
        if (!meta.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " decode qav meta failed", hv);
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data qav meta failed", hv);
            return false;
        }
        MIXLOG(LOG_INFO, "handle=" MIX_H " recv metadata(nDuration=%d)", hv, meta.duration);
        // The callback gets a pointer to this local, so it must copy the four bytes before
        // returning.
        const int32_t duration = meta.duration;
        on_data(m_handle, QMIXC_DATA_METADATA, &duration, 4, m_user);
        return true;
    }
    case MSG_FRAME:
        on_data(m_handle, QMIXC_DATA_FRAME, p, static_cast<int32_t>(n), m_user);
        return true;
    case MSG_USER_DATA:
        on_data(m_handle, QMIXC_DATA_USER, p, static_cast<int32_t>(n), m_user);
        return true;
    // Requests only a server sends.
    case MSG_PLAYBACK_SPEED_REQ:
    case MSG_PLAYBACK_SKIP_REQ:
    case MSG_PLAYBACK_START_TIME_REQ:
    case MSG_IFRAME_REQ:
    case MSG_VOD_DOWN_READY_ACK:
    case MSG_TALK_START:
    case MSG_TALK_STOP:
        // Logged and skipped, yet true: these known types do not end the connection, while a type
        // missing from the switch and the event range does.
        MIXLOG(LOG_ERROR, "handle=" MIX_H " recv a unexceptable cmd :%d", hv, type);
        return true;
    case MSG_PLAYBACK_SPEED_RES:
    case MSG_PLAYBACK_SKIP_RES:
    case MSG_PLAYBACK_START_TIME_RES:
    case MSG_TALK_START_RES:
    case MSG_TALK_STOP_RES: {
        QbmpMessagePayloadRes res;
        if (!res.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd decode res failed", hv);
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd failed", hv);
            return false;
        }
        // Maps each reply type to the code the command callback expects. The default stands for
        // MSG_TALK_STOP_RES, the one type of this case group not named. A non-zero result is
        // passed on and does not end the connection.
        int code = 0;
        const char* what = "";
        switch (type) {
        case MSG_PLAYBACK_SPEED_RES: code = 33; what = "set playback speed"; break;
        case MSG_PLAYBACK_SKIP_RES: code = 34; what = "set playback skip"; break;
        case MSG_PLAYBACK_START_TIME_RES: code = 35; what = "set playback time"; break;
        case MSG_TALK_START_RES: code = 40; what = "set talk start"; break;
        default: code = 41; what = "set talk stop"; break;
        }
        MIXLOG(LOG_DEBUG, "handle=" MIX_H ", stream=%s recv cmd %s, res=%d", hv, stream, what, res.result);
        on_cmd(m_handle, code, res.result, 0, 0, 0, 0, m_user);
        return true;
    }
    case MSG_PLAYBACK_FILE_DURATION: {
        QavMessagePayloadPlaybackFileDuration d;
        if (!d.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd decode playback file duration", hv);
            return false;
        }
        MIXLOG(LOG_INFO, "handle=" MIX_H " recv file duration(nDuration=%d)", hv, d.duration);
        on_cmd(m_handle, 4, 0, d.duration, 0, 0, 0, m_user);
        return true;
    }
    case MSG_PLAYBACK_FILE_OVER: {
        QbmpMessagePayloadPlaybackFileOver d;
        if (!d.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd decode playback end failed", hv);
            return false;
        }
        MIXLOG(LOG_DEBUG, "handle=" MIX_H ", stream=%s recv cmd set playback end, res=%d", hv, stream, 0);
        on_cmd(m_handle, 5, 0, 0, 0, 0, 0, m_user);
        return true;
    }
    case MSG_VOD_DOWN_READY: {
        QbmpMessageVodDownReady r;
        if (!r.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd decode vod/download device ready failed", hv);
            return false;
        }
        on_cmd(m_handle, 7, 0, 0, 0, 0, 0, m_user);
        MIXLOG(LOG_DEBUG, "handle=" MIX_H ", stream=%s recv cmd vod/download device ready, res=%d", hv, stream, 0);
        // Queued after the callback has returned; the message has no payload.
        queue(MSG_VOD_DOWN_READY_ACK, nullptr, 0);
        return true;
    }
    case MSG_PLAYBACK_PROGRESS: {
        QbmpMessagePayloadPlaybackProgressInfo info;
        if (!info.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd decode playback progress failed", hv);
            return false;
        }
        MIXLOG(LOG_DEBUG, "handle=" MIX_H ", stream=%s recv cmd playback progress, duration=%d, cur_time=%d", hv, stream,
               info.duration, info.cur_time);
        // The 64-bit time is split into low half, then high half: 0x100000005 arrives as 5 and 1.
        // A low half with its top bit set looks negative, so a receiver must convert it to
        // unsigned before joining the halves.
        on_cmd(m_handle, 11, 0, info.duration, info.cur_time, static_cast<int32_t>(info.cur_date_time & 0xFFFFFFFFu),
               static_cast<int32_t>(info.cur_date_time >> 32), m_user);
        return true;
    }
    case MSG_HEARTBEAT_PING:
    case MSG_HEARTBEAT_PONG: {
        QbmpMessageHeartBeatPing ping;
        if (!ping.decode(p, n)) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd decode ping failed", hv);
            return false;
        }
        // Pings and pongs decode alike, but only a ping is answered, with its own timeout echoed.
        // Answering pongs as well would keep both ends replying to each other.
        if (type == MSG_HEARTBEAT_PING) {
            QbmpMessageHeartBeatPong pong;
            pong.timeout = ping.timeout;
            queue(MSG_HEARTBEAT_PONG, pong.json());
        }
        return true;
    }
    default:
        break;
    }
    // Event messages share a range of types. The type just leads here; the event reported comes
    // from the number in the payload, which is checked separately below.
    if (type >= MSG_EVENT_FIRST && type <= MSG_EVENT_LAST) {
        QbmpMessageEventNotify ev;
        if (!ev.decode(p, n)) {
            // The payload is shown as text, never past its own length.
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data event decode res failed, data=%.*s", hv, static_cast<int>(n),
                   reinterpret_cast<const char*>(p));
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data event failed", hv);
            return false;
        }
        if (ev.event < kEventFirstValue || ev.event > kEventLastValue) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data event=%d unknown type", hv, type);
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data event failed", hv);
            return false;
        }
        // For example, 770 in the payload is reported as event 5.
        raiseEvent(m_handle, ev.event - kEventCodeBase, m_user);
        return true;
    }
    MIXLOG(LOG_ERROR, "handle=" MIX_H " handle data cmd unknown type=%d failed", hv, type);
    return false;
}

// ---- threads ------------------------------------------------------------------

void QmixcConnect::readLoop()
{
    // Must be set before anything is received, since the first message may already run a callback
    // that calls back into the exports.
    t_read_connection = this;
    vkos::setCurrentThreadName("qmixc-read");
    const uintptr_t hv = MIX_HV(m_handle);
    // Picks the final event: leaving because stop() was called reports closed, every other way out
    // reports an error.
    bool by_error = false;
    int idle = 0;
    uint8_t chunk[kChunk];
    for (;;) {
        if (!m_running) {
            MIXLOG(LOG_WARN, "handle=" MIX_H " JobCycle get running status false, break", hv);
            break;
        }
        // Passing the waker lets stop() cut this wait short instead of leaving it to run to its
        // timeout.
        const int w = vkos::waitSocket(m_socket, vkos::kReadable, tuning().read_wait_ms, &m_waker);
        if (w < 0) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " select < 0, errno=%d", hv, errno);
            by_error = true;
            break;
        }
        if (w == 0) {
            // Counts silent waits for the log; silence alone does not end the connection. With a
            // step of 1 and a report limit of 10, the eleventh timeout in a row logs, and counting
            // restarts.
            idle += tuning().idle_step;
            if (idle > tuning().idle_report) {
                MIXLOG(LOG_WARN, "handle=" MIX_H " JobCycle free time reach %ds", hv, idle);
                idle = 0;
            }
            continue;
        }
        idle = 0;
        if (!(w & vkos::kReadable))
            continue; // woken: look at the running flag
        // recv does not set errno when it returns 0, so without this the log below could show an
        // older error.
        errno = 0;
        const ssize_t got = vkos::recvSome(m_socket, chunk, sizeof chunk);
        if (got < 0 && wouldBlock(errno))
            continue;
        // Zero means the peer closed its side in good order; it is reported as an error too, as
        // the application did not ask for it.
        if (got <= 0) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " when hit read fd, error happened, recv ret: %d, errno=%d", hv,
                   static_cast<int>(got), errno);
            by_error = true;
            break;
        }
        if (!received(chunk, static_cast<size_t>(got))) {
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle recv data failed", hv);
            by_error = true;
            break;
        }
    }
    // Shut down, not closed: the write thread may still be sending on it.
    vkos::shutdownSocket(m_socket);
    MIXLOG(LOG_INFO, "event callback, handle=" MIX_H " disconnected, stream=%s", hv, m_addr.stream_name.c_str());
    // Raised before the state becomes STATE_ENDED: the check thread waits for that state before it
    // drops the connection, so the callback still runs on a live object. The thread marker also
    // stays set until afterwards, so exports called from this callback can avoid waiting for their
    // own thread.
    raiseEvent(m_handle, by_error ? QMIXC_EVENT_ERROR : QMIXC_EVENT_CLOSED, m_user);
    m_read_state = STATE_ENDED;
    t_read_connection = nullptr;
}

// Sends what is queued, 2048 bytes at a time. true when anything was sent;
// *failed is set on a send error.
bool QmixcConnect::sendPending(bool* failed)
{
    const uintptr_t hv = MIX_HV(m_handle);
    uint8_t chunk[kChunk];
    bool sent = false;
    while (m_running) {
        size_t k;
        {
            // The lock covers the copy but not the send, so a slow server does not block callers
            // of queue(). The bytes stay in the buffer, and new messages are added behind them, so
            // the front still matches the copy.
            std::lock_guard<std::mutex> g(m_send_lock);
            k = m_send.peek(chunk, sizeof chunk);
        }
        if (k == 0)
            return sent;
        size_t off = 0;
        while (off < k) {
            errno = 0;
            const ssize_t n = vkos::sendSome(m_socket, chunk + off, k - off);
            if (n > 0) {
                std::lock_guard<std::mutex> g(m_send_lock);
                // Removes just what the socket accepted. If 1500 of 2048 bytes go out, 1500 are
                // consumed and the next try sends the remaining 548 from the copy.
                m_send.consume(static_cast<size_t>(n));
                off += static_cast<size_t>(n);
                sent = true;
                continue;
            }
            if (n == 0 || wouldBlock(errno)) {
                // Wait for room instead of spinning; look at the running flag
                // now and then so a close is not held up.
                vkos::waitSocket(m_socket, vkos::kWritable, 50);
                if (!m_running)
                    return sent;
                continue;
            }
            MIXLOG(LOG_ERROR, "handle=" MIX_H " when send data, errno=%d", hv, errno);
            MIXLOG(LOG_ERROR, "handle=" MIX_H " handle send data failed", hv);
            *failed = true;
            return sent;
        }
    }
    return sent;
}

void QmixcConnect::writeLoop()
{
    vkos::setCurrentThreadName("qmixc-write");
    const uintptr_t hv = MIX_HV(m_handle);
    // A private generator: the host's rand() sequence stays its own.
    unsigned seed = static_cast<unsigned>(time(nullptr));
    const int fixed = tuning().heartbeat_period;
    // Without a fixed period this gives 8 to 12 units, chosen once per connection, so connections
    // need not all ping in step.
    const int period = fixed > 0 ? fixed : rand_r(&seed) % 5 + 8;
    int64_t last = vkos::monotonicMs();
    for (;;) {
        if (!m_running) {
            MIXLOG(LOG_WARN, "handle=" MIX_H " JobWriteCycle get running status false, break", hv);
            break;
        }
        const int64_t unit = tuning().second_ms > 0 ? tuning().second_ms.load() : 1000;
        const int64_t now = vkos::monotonicMs();
        // Whole units are compared strictly: with a period of 8 and 1000 ms units, 8999 ms counts
        // as 8 and sends nothing, while 9000 ms counts as 9 and queues a ping.
        if ((now - last) / unit > period) {
            QbmpMessageHeartBeatPing ping;
            ping.timeout = kPingTimeout;
            queue(MSG_HEARTBEAT_PING, ping.json());
            last = now;
        }
        bool failed = false;
        const bool sent = sendPending(&failed);
        if (failed)
            break;
        // queue() does not signal this thread, so an idle writer polls, and a new message may wait
        // about a millisecond. After a send it looks again at once.
        if (!sent)
            vkos::sleepMs(1);
    }
    // Has to stay the last use of the object in this thread, because the check thread takes this
    // state as leave to join and drop the connection.
    m_write_state = STATE_ENDED;
}

} // namespace mix
