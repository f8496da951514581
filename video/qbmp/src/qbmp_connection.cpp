/*
 * Runs a connection on its own worker thread, which reads, parses and writes a non-blocking TCP
 * socket. QbmpConnection holds the loop, the timers and two send queues; QbmpEndpoint adds the
 * handshake, message handling and callbacks through hooks the loop calls. Callers queue messages
 * under m_send_lock and wake the worker, whose sendPass writes control messages ahead of frames
 * not yet begun. Received bytes go from receive through onRead and handleMessage to the notify
 * methods. connect must prepare the buffers and the handshake request before it starts the worker,
 * and the worker must end before the endpoint is destroyed.
 */
#include "qbmp_connection.h"

#include "qbmp_logger.h"
#include "qbmp_tuning.h"
#include "vkos/vkos.h"
#include "vkos/vkos_console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace qbmp_sdk {

// Built on first use, once even when several threads arrive together. The connections load the
// values anew whenever they need them, so a change also reaches running ones.
QbmpTuning& qbmpTuning()
{
    static QbmpTuning t;
    return t;
}

// ---- thread -------------------------------------------------------------

QbmpThread::~QbmpThread()
{
    // Destroying a std::thread that is still joinable terminates the program, so a leftover thread
    // is let go here.
    if (m_thread.joinable())
        m_thread.detach();
}

int QbmpThread::startThread()
{
    // std::thread throws when the system cannot create a thread; callers expect a return code
    // instead.
    try {
        m_thread = std::thread([this] { run(); });
        m_id = m_thread.get_id();
    } catch (...) {
        return -1;
    }
    return 0;
}

void QbmpThread::join()
{
    // The worker must not wait for itself, so on its own thread this does nothing.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void QbmpThread::detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

// ---- connection ---------------------------------------------------------

QbmpConnection::QbmpConnection(int number) : m_number(number), m_frame_q(number), m_control_q(number)
{
    m_now = vkos::monotonicMs();
    // Start values only: connect sets them again once the socket is open, so that time spent
    // before then is not charged to the time-outs.
    m_created = m_blocked = m_last_recv = m_last_send = m_last_ping = m_last_status = m_now;
    // Spread the pings of many connections over 6 to 11 s.
    m_ping_period_ms = int(6 + (reinterpret_cast<uintptr_t>(this) % 6)) * 1000;
}

QbmpConnection::~QbmpConnection()
{
    // The order matters: the flag ends the loop, join waits for it, and only then is the socket
    // closed, so the worker does not lose it in the middle of a call.
    m_closed = true;
    join();
    vkos::closeSocket(m_fd);
}

// One pass waits, delivers held notifications, reads and then sends. The loop ends when m_closed
// is set or sendPass fails, and afterLoop runs before the worker reports itself finished.
void QbmpConnection::run()
{
    vkos::setCurrentThreadName("qbmp-worker");
    QbmpTuning& t = qbmpTuning();
    while (!m_closed) {
        // While reading is paused the socket stays readable (and may report
        // a hang-up): it is left out of the wait unless sending needs it, and
        // the registration ends the wait through the waker.
        const bool paused = receivePaused();
        int what = paused ? 0 : vkos::kReadable;
        if (paused)
            ++m_paused_waits;
        if (!m_send_allowed)
            what |= vkos::kWritable;
        // Sleep until the socket, the interface (waker) or the next timer
        // needs the worker; no fixed-rate polling while a stream is idle.
        const int w = vkos::waitSocket(what ? m_fd : -1, what, waitTimeout(), &m_waker);
        if (w < 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "select error, errno:%d", errno);
            close();
            break;
        }
        m_now = vkos::monotonicMs();
        if (w & vkos::kWritable) {
            m_send_allowed = true;
            m_blocked = m_now;
        }
        // Held notifications go out before new bytes are read. That keeps them in order and
        // empties the byte count that receivePaused tests next.
        betweenPasses();
        if (receivePaused())
            m_last_recv = m_now; // holding for registration, not stalled
        else
            receive();
        // receive may have closed the socket, and the sending half of the pass must not run on it.
        if (m_closed)
            break;
        // A blocked sender tries again after resume_after_block_ms even when the wait did not
        // report the socket writable.
        if (!m_send_allowed && m_now - m_blocked > t.resume_after_block_ms.load()) {
            m_send_allowed = true;
            m_blocked = m_now;
        }
        if (m_now - m_last_status > t.status_log_ms.load()) {
            // The queue figures are read under the lock because callers change the frame queue
            // from their own threads.
            std::lock_guard<QbmpMutex> g(m_send_lock);
            QLOG(QBMP_LOG_INFO, m_number, "m_send_msg_buffer data size:%d, free size:%d, total size:%d",
                 int(m_frame_q.dataSize()), int(m_frame_q.freeSize()), int(m_frame_q.capacity()));
            m_last_status = m_now;
        }
        if (sendPass() != 0)
            break;
    }
    afterLoop();
    // Set after afterLoop, which may still wait for a registration and run callbacks, and not as
    // soon as the loop ends.
    m_finished = true;
    qbmpWorkerFinished();
    // Here the worker frees its own object. Detaching first leaves the destructor nothing to join,
    // and no member may be touched after the delete.
    if (m_delete_on_exit) {
        detach();
        delete this;
    }
}

// Gives the sleep time: poll_ms at most, cut to the nearest timer. The extra millisecond is there
// because the checks test for strictly more than the period. With the last ping at 10000, a period
// of 6000 and the time at 15000, the ping falls due at 16001 and the sleep is at most 1001.
int QbmpConnection::waitTimeout()
{
    QbmpTuning& t = qbmpTuning();
    const int64_t now = vkos::monotonicMs();
    int64_t timeout = t.poll_ms.load();
    auto until = [&](int64_t deadline) {
        const int64_t d = deadline - now;
        if (d < timeout)
            timeout = d < 0 ? 0 : d;
    };
    // A positive ping_period_ms overrides the period chosen per connection. sendPass makes the
    // same choice, and the two must agree or the worker wakes at the wrong time.
    const int ping_period = t.ping_period_ms.load() > 0 ? t.ping_period_ms.load() : m_ping_period_ms;
    until(m_last_ping + ping_period + 1);
    if (!m_handshake_ok)
        until(m_created + t.handshake_timeout_ms.load() + 1);
    // Waiting data shortens the sleep to 0 only while sending is allowed. Doing so while blocked
    // would make the worker spin until the socket drains.
    if (!m_send_allowed)
        until(m_blocked + t.resume_after_block_ms.load() + 1);
    else if (m_more_to_send)
        timeout = 0;
    return static_cast<int>(timeout);
}

// Reads until the socket is empty, a read comes back short or receiving pauses. It runs in each
// unpaused pass, even if the wait did not report the socket readable, and relies on the socket
// being non-blocking. A socket error, the end of the stream or a parse failure closes the
// connection.
void QbmpConnection::receive()
{
    for (;;) {
        if (m_fd < 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection on_read failed!");
            return;
        }
        const size_t space = m_recv_cap - m_recv_held;
        // With no room left, a read of zero bytes would return 0 and look like a peer that has
        // hung up.
        if (space == 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection on read error, close, fd:%d, ret:%d, ", m_fd, 0);
            close();
            return;
        }
        const ssize_t n = vkos::recvSome(m_fd, m_recv.get() + m_recv_held, space);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Finding the socket empty counts as activity too. The receive limit in sendPass
                // therefore measures how long the worker has not tried to read, not how long the
                // peer has been silent.
                m_last_recv = m_now;
                return;
            }
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection on read error, fd:%d, errno : %d, ret : %d, ", m_fd,
                 errno, int(n));
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection on read error, close, fd:%d, ret:%d, ", m_fd, int(n));
            close();
            return;
        }
        // Zero from a read with room in the buffer means that the peer has closed its side.
        if (n == 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection on read error, close, fd:%d, ret:%d, ", m_fd, 0);
            close();
            return;
        }
        m_last_recv = m_now;
        if (onRead(static_cast<size_t>(n)) < 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection on read parse message, close, fd:%d, ", m_fd);
            close();
            return;
        }
        // A short read means the socket was most likely drained, which saves a call that would
        // only give EAGAIN. The pause is tested again because the messages just parsed may have
        // filled the held store.
        if (m_closed || static_cast<size_t>(n) < space || receivePaused())
            return;
    }
}

void QbmpConnection::addControl(const QbmpSendMsg& msg)
{
    {
        std::lock_guard<QbmpMutex> g(m_send_lock);
        m_control_q.addControlMessage(msg);
    }
    // The worker needs no wake for its own messages, since the sendPass of the same pass picks
    // them up.
    if (std::this_thread::get_id() != m_id)
        wake();
}

int QbmpConnection::addFrame(const QbmpSendMsg& msg, bool apply_live_rule)
{
    std::lock_guard<QbmpMutex> g(m_send_lock);
    bool dropped_video = false;
    const int r = m_frame_q.addFrameMessage(msg, &dropped_video);
    // From here on sendFrame accepts only a key frame, until one is queued. Streams that are not
    // live, talk frames and user messages do not start this wait.
    if (r != 0 && dropped_video && apply_live_rule && isLive())
        m_need_i_frame = true;
    if (r == 0)
        wake();
    return r;
}

size_t QbmpConnection::frameQueueCapacity()
{
    std::lock_guard<QbmpMutex> g(m_send_lock);
    return m_frame_q.capacity();
}

int QbmpConnection::frameQueueFrames()
{
    std::lock_guard<QbmpMutex> g(m_send_lock);
    return m_frame_q.indexedFrames();
}

// Writes up to len bytes in at most four attempts, with m_send_lock held by the caller. Returns
// the count sent, or -1 with *error set when the socket fails. Of 1000 bytes, a first send of 600
// followed by EAGAIN returns 600 and marks sending as blocked.
long QbmpConnection::sendPiece(const uint8_t* p, size_t len, bool* error)
{
    size_t sent = 0;
    for (int i = 0; i < 4 && sent < len; ++i) {
        const ssize_t n = vkos::sendSome(m_fd, p + sent, len - sent);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A full socket buffer refreshes the send timer as well, so the send limit does
                // not close a connection merely because the peer reads slowly.
                m_last_send = m_now;
                break;
            }
            QLOG(QBMP_LOG_ERROR, m_number, "send msg data failed, fd:%d, errno:%d", m_fd, errno);
            *error = true;
            return -1;
        }
        sent += static_cast<size_t>(n);
        m_usable = true;
        m_last_send = m_now;
    }
    if (sent < len) {
        // Stops the other send steps until the socket is writable again or the resume time has
        // passed.
        m_send_allowed = false;
        m_blocked = m_now;
    }
    return static_cast<long>(sent);
}

// Sends at most limit bytes from q, piece by piece. With a limit of 500 and pieces of 300 and 900,
// it sends 300 and then 200, leaving the rest of the second piece queued.
size_t QbmpConnection::sendFromQueue(SendBufferManager& q, size_t limit, bool* error)
{
    size_t total = 0;
    while (total < limit && m_send_allowed && q.dataSize() > 0) {
        size_t len = 0;
        const uint8_t* p = q.piece(&len);
        if (len > limit - total)
            len = limit - total;
        const long n = sendPiece(p, len, error);
        // A failure still returns what went out before it, so the caller has to look at *error and
        // not at the count.
        if (n < 0)
            return total;
        q.consume(static_cast<size_t>(n));
        total += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < len)
            break;
    }
    return total;
}

int QbmpConnection::controlStep(bool* error)
{
    // Finish a frame that is partly on the wire first, so that no control
    // message ever lands inside it.
    if (!m_control_partly) {
        // This is skipped while a control message is partly sent: sendPass holds frames back then,
        // so no frame can be partly sent at the same time.
        const size_t rest = m_frame_q.oldestPartialRemaining();
        if (rest > 0) {
            const size_t n = sendFromQueue(m_frame_q, rest, error);
            // The frame is still unfinished and the control messages have to wait; a later pass
            // continues with the remaining bytes.
            if (*error || n < rest)
                return 0;
        }
    }
    while (m_send_allowed && m_control_q.dataSize() > 0) {
        size_t len = 0;
        const uint8_t* p = m_control_q.piece(&len);
        const long n = sendPiece(p, len, error);
        if (n < 0)
            return -1;
        m_control_q.consume(static_cast<size_t>(n));
        if (static_cast<size_t>(n) < len) {
            // Keeps frames off the wire until the rest of this control data has been sent.
            m_control_partly = true;
            return 0;
        }
    }
    // The mark goes only when the queue is empty, so frames also wait for messages queued behind
    // the one that was cut.
    if (m_control_q.dataSize() == 0)
        m_control_partly = false;
    return 0;
}

int QbmpConnection::frameStep(bool* error)
{
    // Four pieces at most, because callers that add frames wait on the lock held during this step.
    // It may stop inside a frame, since controlStep finishes that frame before it sends anything
    // else.
    for (int i = 0; i < 4 && m_send_allowed && m_frame_q.dataSize() > 0; ++i) {
        size_t len = 0;
        const uint8_t* p = m_frame_q.piece(&len);
        const long n = sendPiece(p, len, error);
        if (n < 0)
            return -1;
        m_frame_q.consume(static_cast<size_t>(n));
        if (static_cast<size_t>(n) < len)
            break;
    }
    return 0;
}

// The sending half of a pass: takes up a close request, queues a ping when due, writes from both
// queues and then checks the time-outs, so that bytes sent in this pass count. A result of -1
// makes run leave its loop.
int QbmpConnection::sendPass()
{
    // Read the clock again: a notification may have held the worker since
    // the pass began, and that stall is what the time-outs are for.
    m_now = vkos::monotonicMs();
    // A close asked for on another thread is carried out here, so the worker is the one that
    // closes the socket it is using.
    takeOverCloseRequest();
    if (m_closed) {
        close();
        return -1;
    }
    QbmpTuning& t = qbmpTuning();
    const int ping_period = t.ping_period_ms.load() > 0 ? t.ping_period_ms.load() : m_ping_period_ms;
    if (m_now - m_last_ping > ping_period) {
        QbmpMessageHeartBeatPing ping;
        QbmpSendMsg msg;
        if (ping.encode(&msg) == 0)
            addControl(msg);
        // Moved on even when the ping could not be encoded; otherwise waitTimeout would find it
        // overdue each time and return 0, and the loop would spin.
        m_last_ping = m_now;
    }
    bool error = false;
    bool idle = false;
    m_more_to_send = false;
    if (m_send_allowed) {
        // The lock is held for one step at a time; a failure raises event 2
        // only after it is released, so a callback may call the interface.
        for (int i = 0; i < 11 && m_send_allowed && !error; ++i) {
            // The bounded number of rounds brings a busy sender back to reading and to its timers,
            // and the lock is free between rounds so that callers can queue.
            std::lock_guard<QbmpMutex> g(m_send_lock);
            const bool ctl = m_control_q.dataSize() > 0;
            const bool frm = m_frame_q.dataSize() > 0;
            if (!ctl && !frm) {
                idle = true;
                break;
            }
            if (ctl)
                controlStep(&error);
            // controlStep may have blocked the socket or cut a control message, and frame bytes
            // inside that message would break the peer's parsing.
            if (!error && frm && m_send_allowed && !m_control_partly)
                frameStep(&error);
            m_more_to_send = m_control_q.dataSize() > 0 || m_frame_q.dataSize() > 0;
        }
    } else {
        std::lock_guard<QbmpMutex> g(m_send_lock);
        // A blocked connection with empty queues is idle as well, so it must not run into the send
        // limit.
        idle = m_control_q.dataSize() == 0 && m_frame_q.dataSize() == 0;
    }
    if (error) {
        QLOG(QBMP_LOG_ERROR, m_number, "this:%p, send header data failed, fd:%d, errno:%d,this:%p",
             static_cast<void*>(this), m_fd, errno, static_cast<void*>(this));
        QLOG(QBMP_LOG_ERROR, m_number, "send message data failed, fd:%d, conn close", m_fd);
        close();
        return -1;
    }
    // Nothing waiting to be sent is not a stalled sender.
    if (idle)
        m_last_send = m_now;
    if (!m_handshake_ok && m_now - m_created > t.handshake_timeout_ms.load()) {
        QLOG(QBMP_LOG_ERROR, m_number, "qbmp(%s,%s) no handshake answer within %d ms, close", m_addr.mode.c_str(),
             m_addr.stream_name.c_str(), t.handshake_timeout_ms.load());
        close();
        return -1;
    }
    const int io_timeout = t.io_timeout_ms.load();
    // The limits are exclusive: with a time-out of 10000 and the last read at 50000, the
    // connection survives at 60000 and closes at 60001.
    if (m_now > m_last_recv + io_timeout || m_now > m_last_send + io_timeout) {
        QLOG(QBMP_LOG_ERROR, m_number,
             "qbmp connection on send. timeout, fd:%d, cur_ms:%llu, m_last_recv_ms:%llu, m_recv_timeout:%d, "
             "m_last_send_ms:%llu, m_send_timeout:%d",
             m_fd, (unsigned long long)m_now, (unsigned long long)m_last_recv, io_timeout,
             (unsigned long long)m_last_send, io_timeout);
        close();
        return -1;
    }
    return m_fd >= 0 ? 0 : -1;
}

// ---- endpoint -----------------------------------------------------------

QbmpEndpoint::QbmpEndpoint(int number, QBMP_HANDLE handle) : QbmpConnection(number), m_handle(handle) {}

// This cannot be left to the base destructor: the worker calls hooks of this class and uses its
// members, so it has to end first. requestClose wakes it from its wait or from afterLoop.
QbmpEndpoint::~QbmpEndpoint()
{
    requestClose();
    m_closed = true;
    join();
}

// Each text is a printf format with exactly one %s, which connect fills with the address; a new
// entry has to keep that form.
static const char* addressErrorText(AddressError e)
{
    switch (e) {
    case AddressError::NoProtocol: return "connect %s failed, no protocol.";
    case AddressError::NoHost: return "connect %s failed, no server ip.";
    case AddressError::NoPort: return "connect %s failed, no server port.";
    case AddressError::NoMode: return "connect %s failed, no play mode.";
    case AddressError::NoStreamName: return "connect %s failed, no stream name.";
    default: return "connect %s failed, no token.";
    }
}

// Prepares what the worker needs and starts it last. A result of 0 means the TCP connection is up
// and the handshake request is queued; the peer's answer arrives later as an event. After a
// failure, a socket that was opened stays open until the destructor closes it.
int QbmpEndpoint::connect(int role, const char* address, const char* public_key, const char* method, void* user,
                          int max_frame_queue)
{
    if (!address) {
        QLOG(QBMP_LOG_ERROR, m_number, "connect failed, url is null");
        return QBMP_ERR_ADDRESS;
    }
    // The address carries the token, so the log lines print the addressForLog form and not the raw
    // text.
    const std::string shown = addressForLog(address);
    const AddressError ae = parseQbmpAddress(address, 63, &m_addr);
    if (ae != AddressError::None) {
        QLOG(QBMP_LOG_ERROR, m_number, addressErrorText(ae), shown.c_str());
        return QBMP_ERR_ADDRESS;
    }
    QLOG(QBMP_LOG_DEBUG, m_number, "protocol:%s, server:%s, port:%d, mode:%s, stream:%s", m_addr.protocol.c_str(),
         m_addr.host.c_str(), m_addr.port, m_addr.mode.c_str(), m_addr.stream_name.c_str());
    const bool talk_sender = role == 0 && m_addr.mode == "talk";
    const long initial = talk_sender ? 2048 : 102400;
    // A maximum below the start size is raised to it: a limit of 1000 with a start of 102400 gives
    // 102400 for both.
    if (m_frame_q.initialise(initial, max_frame_queue > initial ? max_frame_queue : initial) != 0) {
        QLOG(QBMP_LOG_ERROR, m_number, "qbmp connection(%s) connect error.", shown.c_str());
        return QBMP_ERR_BUFFER;
    }
    // The capacity also bounds the message size, as onRead hands it to qbmpNextMessage and a
    // message reported as too large ends the connection.
    m_recv_cap = role == 0 ? 4096 : 1048576;
    m_recv.reset(new (std::nothrow) uint8_t[m_recv_cap]);
    if (!m_recv)
        return QBMP_ERR_BUFFER;
    if (m_control_q.initialise(2048, 10240) != 0)
        return QBMP_ERR_BUFFER;
    m_user = user;

    int err = 0;
    m_fd = vkos::tcpConnect(m_addr.host, static_cast<uint16_t>(m_addr.port), qbmpTuning().connect_timeout_ms.load(),
                            &err);
    if (m_fd < 0) {
        vkos_console_printf(1, "connect serverip(%s) :port(%u) failed , error:%d\n", m_addr.host.c_str(),
                            unsigned(m_addr.port), err);
        QLOG(QBMP_LOG_ERROR, m_number, "connect url(%s) failed, errno:%d", shown.c_str(), err);
        return QBMP_ERR_SOCKET;
    }
    // receive and sendPiece depend on EAGAIN to know when to stop; on a blocking socket the worker
    // could hang in either of them.
    vkos::setNonBlocking(m_fd, true);
    vkos::setNoDelay(m_fd, true);
    m_role = role;

    QbmpMessagePayloadHandshakeReq req;
    req.mode = m_addr.mode;
    req.stream_name = m_addr.stream_name;
    req.token = m_addr.token;
    req.role = role;
    // A std::string must not be built from a null pointer, so a missing key or method is sent as
    // empty text.
    req.public_key = public_key ? public_key : "";
    req.encrypt_method = method ? method : "";
    QbmpSendMsg msg;
    if (req.encode(&msg) != 0)
        return QBMP_ERR_ENCODE;
    // Queued before the worker starts, so the request is there for its first pass.
    m_control_q.addControlMessage(msg);

    m_now = vkos::monotonicMs();
    // Connecting may have taken a while, so the timers start again here; otherwise that time would
    // shorten the handshake limit.
    m_created = m_blocked = m_last_recv = m_last_send = m_last_ping = m_last_status = m_now;
    if (startThread() != 0) {
        QLOG(QBMP_LOG_ERROR, m_number, "qbmp worker init create thread error");
        return QBMP_ERR_THREAD;
    }
    return 0;
}

void QbmpEndpoint::startNotice()
{
    QLOG(QBMP_LOG_INFO, m_number, "QbmpEndpoint(%s,%s) start success", m_addr.mode.c_str(),
         m_addr.stream_name.c_str());
}

size_t QbmpEndpoint::heldCount()
{
    std::lock_guard<std::mutex> g(m_cb_mutex);
    return m_held.size();
}

void QbmpEndpoint::requestClose()
{
    {
        std::lock_guard<QbmpMutex> g(m_closing_lock);
        m_close_requested = true;
    }
    {
        // Taking the mutex with nothing to do inside closes a gap: a worker in afterLoop that has
        // just tested the condition is truly waiting before notify_all runs. m_closing_lock is
        // released first, because that worker takes the two locks in the opposite order.
        std::lock_guard<std::mutex> g(m_cb_mutex);
    }
    m_cb_cond.notify_all();
    wake();
}

void QbmpEndpoint::takeOverCloseRequest()
{
    std::lock_guard<QbmpMutex> g(m_closing_lock);
    if (m_close_requested)
        m_closed = true;
}

// Runs more than once without harm: the closed event is raised a single time, and only if a socket
// was open. The flags are set before the callback runs, so the callback sees a closed connection.
void QbmpEndpoint::close()
{
    m_closed = true;
    const bool was_open = m_fd >= 0;
    vkos::closeSocket(m_fd);
    m_send_allowed = false;
    if (was_open && !m_close_notified) {
        m_close_notified = true;
        notifyEvent(QBMP_EVENT_CLOSED, 0);
    }
}

void QbmpEndpoint::registerCallbacks(QbmpEventCallback e, QbmpCmdCallback c, QbmpDataCallback d)
{
    {
        std::lock_guard<std::mutex> g(m_cb_mutex);
        // A slot that is filled keeps its callback. Registering (e, null, null) and then (e2, c,
        // d) leaves e, c and d in place.
        if (!m_event_cb)
            m_event_cb = e;
        if (!m_cmd_cb)
            m_cmd_cb = c;
        if (!m_data_cb)
            m_data_cb = d;
        // Set even when the callbacks are null. The held notifications are then handed to empty
        // slots and lost, and a paused receive goes on.
        m_registered = true;
    }
    m_cb_cond.notify_all();
    wake(); // held notifications go out now
}

void QbmpEndpoint::setMeta(const QbmpStreamMeta& m)
{
    std::lock_guard<std::mutex> g(m_meta_lock);
    m_meta = m;
}

QbmpStreamMeta QbmpEndpoint::meta()
{
    std::lock_guard<std::mutex> g(m_meta_lock);
    return m_meta;
}

// ---- notifications --------------------------------------------------------
// Everything is raised on the worker thread. Until the caller registered its
// callbacks, notifications are copied and held; afterwards the held ones go
// out first, in order, so nothing (the connected event, the first key frame
// with its stream information) is lost.

bool QbmpEndpoint::takeHeld(std::deque<Held>* out, QbmpEventCallback* e, QbmpCmdCallback* c, QbmpDataCallback* d)
{
    std::lock_guard<std::mutex> g(m_cb_mutex);
    if (!m_registered)
        return false;
    // The list is taken out under the lock and delivered without it, so callbacks do not run while
    // the mutex is held.
    out->swap(m_held);
    m_held_bytes = 0;
    *e = m_event_cb;
    *c = m_cmd_cb;
    *d = m_data_cb;
    return true;
}

void QbmpEndpoint::deliver(Held& h)
{
    QbmpEventCallback e;
    QbmpCmdCallback c;
    QbmpDataCallback d;
    {
        // The pointers are copied and the lock released before the call, because a callback may
        // register callbacks and would otherwise block on this same mutex.
        std::lock_guard<std::mutex> g(m_cb_mutex);
        e = m_event_cb;
        c = m_cmd_cb;
        d = m_data_cb;
    }
    const QBMP_HANDLE handle = m_handle;
    switch (h.what) {
    case 0:
        if (e)
            e(handle, h.code, h.a[0], m_user);
        break;
    case 1:
        if (c)
            c(handle, h.code, h.a[0], h.a[1], h.a[2], h.a[3], h.a[4], h.a[5], m_user);
        break;
    default:
        if (d)
            d(handle, h.code, h.bytes.data(), static_cast<int>(h.bytes.size()), h.ts_low, h.ts_high, h.attr,
              h.has_meta ? &h.meta : nullptr, m_user);
        break;
    }
}

void QbmpEndpoint::deliverHeld()
{
    std::deque<Held> held;
    QbmpEventCallback e;
    QbmpCmdCallback c;
    QbmpDataCallback d;
    if (!takeHeld(&held, &e, &c, &d))
        return;
    // Only the worker adds entries, and it adds none after registration, so a single swap empties
    // the store.
    for (Held& h : held)
        deliver(h);
}

void QbmpEndpoint::betweenPasses()
{
    deliverHeld();
}

bool QbmpEndpoint::receivePaused()
{
    // Only data notifications count towards the limit; events and commands do not. While this is
    // true the socket is not read, so TCP slows the peer down. The total can pass the limit, as
    // the messages of one read are handled before it is tested again.
    std::lock_guard<std::mutex> g(m_cb_mutex);
    return !m_registered && m_held_bytes > qbmpTuning().hold_max_bytes.load();
}

void QbmpEndpoint::afterLoop()
{
    // A connection that ended before its callbacks were registered keeps its
    // last notifications (event 3, event 2) for the caller, for a while.
    std::unique_lock<std::mutex> l(m_cb_mutex);
    if (!m_registered && !m_held.empty()) {
        m_cb_cond.wait_for(l, std::chrono::milliseconds(qbmpTuning().hold_wait_ms.load()), [this] {
            // The predicate takes m_closing_lock while m_cb_mutex is held. Code that needs both
            // has to use this order, or the two sides can deadlock.
            std::lock_guard<QbmpMutex> g(m_closing_lock);
            return m_registered || m_close_requested;
        });
    }
    // deliverHeld locks the same non-recursive mutex. If no registration came in time, takeHeld
    // refuses and the held entries go undelivered.
    l.unlock();
    deliverHeld();
}

void QbmpEndpoint::notifyEvent(int code, int value)
{
    Held h{};
    h.what = 0;
    h.code = code;
    h.a[0] = value;
    {
        std::lock_guard<std::mutex> g(m_cb_mutex);
        if (!m_registered) {
            m_held.push_back(std::move(h));
            return;
        }
    }
    // The registration may have come after this pass delivered its held entries, and the new event
    // must not overtake them.
    deliverHeld();
    deliver(h);
}

void QbmpEndpoint::notifyCmd(int code, int a1, int a2, int a3, int a4, int a5, int a6)
{
    Held h{};
    h.what = 1;
    h.code = code;
    // The values keep their positions: deliver passes the slots to the command callback in this
    // same order.
    const int a[6] = {a1, a2, a3, a4, a5, a6};
    std::memcpy(h.a, a, sizeof a);
    {
        std::lock_guard<std::mutex> g(m_cb_mutex);
        if (!m_registered) {
            m_held.push_back(std::move(h));
            return;
        }
    }
    deliverHeld();
    deliver(h);
}

// Hands data to the application, or stores it until the callbacks are registered. On the direct
// path data and meta are borrowed from the caller for the length of the call, so a callback that
// needs them later has to copy them.
void QbmpEndpoint::notifyData(int kind, const uint8_t* data, uint32_t len, uint64_t ts, int attr,
                              const QbmpStreamMeta* meta)
{
    {
        std::lock_guard<std::mutex> g(m_cb_mutex);
        if (!m_registered) {
            Held h{};
            h.what = 2;
            h.code = kind;
            // The bytes lie in the receive buffer, which the next read overwrites, so a held entry
            // needs its own copy.
            h.bytes.assign(data, data + len);
            h.ts_low = static_cast<uint32_t>(ts);
            h.ts_high = static_cast<uint32_t>(ts >> 32);
            h.attr = attr;
            h.has_meta = meta != nullptr;
            if (meta)
                h.meta = *meta;
            // The size of the entry itself is added, so that many tiny or empty messages also
            // reach the limit in the end.
            m_held_bytes += len + sizeof(Held);
            m_held.push_back(std::move(h));
            return;
        }
    }
    deliverHeld();
    QbmpDataCallback d;
    {
        std::lock_guard<std::mutex> g(m_cb_mutex);
        d = m_data_cb;
    }
    // Straight from the receive buffer: no copy on the live path.
    if (d)
        d(m_handle, kind, data, static_cast<int>(len), static_cast<uint32_t>(ts),
          static_cast<uint32_t>(ts >> 32), attr, meta, m_user);
}

// ---- receiving ------------------------------------------------------------

void QbmpEndpoint::queueControl(QbmpMessage& m)
{
    // A message that does not encode is dropped without a log line.
    QbmpSendMsg msg;
    if (m.encode(&msg) == 0)
        addControl(msg);
}

void QbmpEndpoint::reply(uint16_t type)
{
    QbmpMessagePayloadRes res(type);
    // The answer is a fixed 0: it tells the peer that the request arrived, not that the
    // application carried it out.
    res.result = 0;
    queueControl(res);
}

// Parses the bytes held over plus the n new ones. The first complete message is taken as the
// handshake answer and the rest go to handleMessage. A negative result makes receive close the
// connection.
int QbmpEndpoint::onRead(size_t n)
{
    const size_t end = m_recv_held + n;
    size_t pos = 0;
    uint8_t* buf = m_recv.get();
    QbmpMsgView v;
    if (!m_handshake_ok) {
        const int r = qbmpNextMessage(buf, end, m_recv_cap, &v);
        if (r < 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp(%s,%s) handshake answer too long", m_addr.mode.c_str(),
                 m_addr.stream_name.c_str());
            return -1;
        }
        if (r == 0) {
            m_recv_held = end;
            return 0;
        }
        if (handleAnswer(v) < 0)
            return -1;
        // Messages that arrived in the same read as the answer are handled right after it by the
        // loop below.
        pos = v.total;
    }
    while (pos < end) {
        const int r = qbmpNextMessage(buf + pos, end - pos, m_recv_cap, &v);
        if (r < 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp(%s,%s) receive message failed, ret:%d, length too large",
                 m_addr.mode.c_str(), m_addr.stream_name.c_str(), r);
            return -1;
        }
        if (r == 0)
            break;
        const int h = handleMessage(v);
        if (h < 0) {
            QLOG(QBMP_LOG_ERROR, m_number, "qbmp(%s,%s) handle message %d failed, ret:%d", m_addr.mode.c_str(),
                 m_addr.stream_name.c_str(), int(v.type), h);
            return -1;
        }
        pos += v.total;
    }
    // Moves an unfinished message to the front, after the handlers are done with their pointers
    // into the buffer. With 100 bytes and one message of 70, the last 30 move to offset 0 and the
    // next read appends at 30.
    if (pos > 0 && pos < end)
        std::memmove(buf, buf + pos, end - pos);
    m_recv_held = end - pos;
    return 0;
}

int QbmpEndpoint::handleAnswer(const QbmpMsgView& v)
{
    QbmpMessagePayloadRes res;
    if (res.decode(v.payload, v.payload_len) != 0)
        res.result = 0; // an answer that does not decode counts as accepted
    if (res.result != 0) {
        QLOG(QBMP_LOG_ERROR, m_number, "qbmp(%s,%s) handshake answer failed, result:%d", m_addr.mode.c_str(),
             m_addr.stream_name.c_str(), res.result);
        // The failure then closes the connection, so the application receives this event first and
        // the closed event after it.
        notifyEvent(QBMP_EVENT_HANDSHAKE_REFUSED, 0);
        return -1;
    }
    m_peer_key = res.public_key;
    // Both flags are set before the event, so a callback may send as soon as it hears of the
    // success.
    m_handshake_ok = true;
    m_usable = true;
    QLOG(QBMP_LOG_INFO, m_number, "qbmp(%s,%s) handshake success", m_addr.mode.c_str(), m_addr.stream_name.c_str());
    notifyEvent(QBMP_EVENT_HANDSHAKE_OK, 0);
    // The peer's key is passed on only to role 0, and only if the answer carried one.
    if (m_role == 0 && !m_peer_key.empty())
        notifyData(QBMP_DATA_PEER_PUBLIC_KEY, reinterpret_cast<const uint8_t*>(m_peer_key.data()),
                   static_cast<uint32_t>(m_peer_key.size()), 0, -1, nullptr);
    return 0;
}

static void split64(int64_t v, int* lo, int* hi)
{
    *lo = static_cast<int>(static_cast<uint32_t>(v));
    *hi = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

// Decodes one message and turns it into a callback, an answer or both. A message that is skipped
// returns 0 and the connection goes on; one that does not decode returns -1 and ends it.
int QbmpEndpoint::handleMessage(const QbmpMsgView& v)
{
    std::unique_ptr<QbmpMessage> msg = qbmpMessageFor(v.type);
    // The request and answer of the handshake, and stream type changes,
    // mean nothing to this side once the handshake is over.
    if (!msg || v.type == QBMP_MSG_HANDSHAKE_REQ || v.type == QBMP_MSG_HANDSHAKE_RES
        || v.type == QBMP_MSG_LIVE_STREAM_TYPE_CHANGE) {
        QLOG(QBMP_LOG_ERROR, m_number, "qbmp unknown message type:%d", int(v.type));
        return 0;
    }
    if (msg->decode(v.payload, v.payload_len) != 0)
        return -1;
    int lo = 0, hi = 0;
    switch (v.type) {
    case QBMP_MSG_RESERVED_257:
        return 0;
    case QBMP_MSG_FRAME: {
        // The cast relies on qbmpMessageFor creating the class that belongs to v.type, so a new
        // case has to name the class made there.
        auto* f = static_cast<QbmpFrameData*>(msg.get());
        const uint32_t type = f->frame.frame_type;
        // A local copy, so that the pointer given to notifyData stays valid after m_meta_lock is
        // released. The description is passed only when a key frame changes it.
        QbmpStreamMeta stored;
        const QbmpStreamMeta* meta = nullptr;
        if (type == QAV_FRAME_VIDEO_I) {
            const QbmpStreamMeta got = metaFromEncodeInfo(f->enc);
            std::lock_guard<std::mutex> g(m_meta_lock);
            if (metaDiffers(got, m_meta)) {
                m_meta = got;
                stored = m_meta;
                meta = &stored;
            }
        }
        notifyData(kindForQavType(type), f->frame.data, f->frame.data_len, f->frame.timestamp,
                   static_cast<int>(f->frame.attr), meta);
        return 0;
    }
    case QBMP_MSG_CRYPT_PASSWD_1:
    case QBMP_MSG_CRYPT_PASSWD_2:
    case QBMP_MSG_CRYPT_PASSWD_3: {
        // Role 0 ignores these messages; other roles get the bytes under one data kind, whichever
        // of the three types carried them.
        if (m_role == 0)
            return 0;
        auto* u = static_cast<QbmpUserData*>(msg.get());
        notifyData(QBMP_DATA_KEY_MATERIAL, u->data, u->length, 0, -1, nullptr);
        return 0;
    }
    case QBMP_MSG_CUSTOM_DATA: {
        auto* u = static_cast<QbmpUserData*>(msg.get());
        notifyData(QBMP_DATA_USER, u->data, u->length, 0, -1, nullptr);
        return 0;
    }
    case QBMP_MSG_USER_DATA_261:
        notifyCmd(QBMP_CMD_USER_DATA_261, 0, 0, 0, 0, 0, 0);
        return 0;
    case QBMP_MSG_PLAYBACK_SPEED_REQ:
        notifyCmd(QBMP_CMD_PLAYBACK_SPEED, speedCode(static_cast<QbmpMessagePayloadPlaybackSpeedReq*>(msg.get())->speed),
                  0, 0, 0, 0, 0);
        // The answer is queued once the callback has returned, so a slow callback delays it.
        reply(QBMP_MSG_PLAYBACK_SPEED_RES);
        return 0;
    case QBMP_MSG_PLAYBACK_SPEED_RES:
    case QBMP_MSG_PLAYBACK_SKIP_RES:
    case QBMP_MSG_PLAYBACK_START_TIME_RES:
    case QBMP_MSG_TALK_START_RES:
    case QBMP_MSG_TALK_STOP_RES: {
        static const struct { uint16_t t; int cmd; } kAnswers[] = {
            {QBMP_MSG_PLAYBACK_SPEED_RES, QBMP_CMD_SPEED_ANSWER},
            {QBMP_MSG_PLAYBACK_SKIP_RES, QBMP_CMD_START_POS_ANSWER},
            {QBMP_MSG_PLAYBACK_START_TIME_RES, QBMP_CMD_START_TIME_ANSWER},
            {QBMP_MSG_TALK_START_RES, QBMP_CMD_TALK_START_ANSWER},
            {QBMP_MSG_TALK_STOP_RES, QBMP_CMD_TALK_STOP_ANSWER}};
        int cmd = 0;
        for (const auto& a : kAnswers)
            if (a.t == v.type)
                cmd = a.cmd;
        // The result is widened with its sign, so -1 arrives as low -1 and high -1, and 5 as low 5
        // and high 0.
        split64(static_cast<QbmpMessagePayloadRes*>(msg.get())->result, &lo, &hi);
        notifyCmd(cmd, lo, hi, 0, 0, 0, 0);
        return 0;
    }
    case QBMP_MSG_PLAYBACK_SKIP_REQ:
        split64(static_cast<QbmpMessageIntPayload*>(msg.get())->value, &lo, &hi);
        notifyCmd(QBMP_CMD_PLAYBACK_START_POS, lo, hi, 0, 0, 0, 0);
        reply(QBMP_MSG_PLAYBACK_SKIP_RES);
        return 0;
    case QBMP_MSG_PLAYBACK_START_TIME_REQ: {
        const uint64_t t = static_cast<QbmpMessagePayloadPlaybackStartTimeReq*>(msg.get())->start_time;
        // Callbacks take 32-bit integers, so the time is split: 4294967301 arrives as low 5 and
        // high 1.
        split64(static_cast<int64_t>(t), &lo, &hi);
        notifyCmd(QBMP_CMD_PLAYBACK_START_TIME, lo, hi, 0, 0, 0, 0);
        reply(QBMP_MSG_PLAYBACK_START_TIME_RES);
        return 0;
    }
    case QBMP_MSG_PLAYBACK_FILE_DURATION:
    case QBMP_MSG_PLAYBACK_FILE_OVER:
        split64(static_cast<QbmpMessageIntPayload*>(msg.get())->value, &lo, &hi);
        notifyCmd(v.type == QBMP_MSG_PLAYBACK_FILE_DURATION ? QBMP_CMD_FILE_DURATION : QBMP_CMD_FILE_OVER, lo, hi, 0,
                  0, 0, 0);
        return 0;
    case QBMP_MSG_IFRAME_REQ:
        notifyCmd(QBMP_CMD_IFRAME_REQUEST, 0, 0, 0, 0, 0, 0);
        return 0;
    case QBMP_MSG_VOD_DOWN_READY: {
        QbmpMessage ack(QBMP_MSG_VOD_DOWN_READY_ACK);
        // Queued before the application is told, unlike the answers to the playback requests, so
        // it precedes control messages sent from the callback.
        queueControl(ack);
        notifyCmd(QBMP_CMD_PLAYBACK_READY, 0, 0, 0, 0, 0, 0);
        return 0;
    }
    case QBMP_MSG_VOD_DOWN_READY_ACK:
        notifyCmd(QBMP_CMD_VOD_DOWN_READY_ACK, 0, 0, 0, 0, 0, 0);
        return 0;
    case QBMP_MSG_TALK_START:
        notifyCmd(QBMP_CMD_TALK_START, 0, 0, 0, 0, 0, 0);
        return 0;
    case QBMP_MSG_TALK_STOP:
        notifyCmd(QBMP_CMD_TALK_STOP, 0, 0, 0, 0, 0, 0);
        // A stop is answered here at once, while a start waits for the application to answer.
        reply(QBMP_MSG_TALK_STOP_RES);
        return 0;
    case QBMP_MSG_PLAYBACK_PROGRESS: {
        auto* p = static_cast<QbmpMessagePayloadPlaybackProgressInfo*>(msg.get());
        split64(static_cast<int64_t>(p->cur_date_time), &lo, &hi);
        // The first two values are fixed at 0; duration and position follow, and the date and time
        // come last as low and high half.
        notifyCmd(QBMP_CMD_PROGRESS, 0, 0, p->duration, p->cur_time, lo, hi);
        return 0;
    }
    case QBMP_MSG_HEARTBEAT_PING: {
        QbmpMessageHeartBeatPong pong;
        queueControl(pong);
        return 0;
    }
    // Needs no action: the read that brought it has already refreshed m_last_recv.
    case QBMP_MSG_HEARTBEAT_PONG:
        return 0;
    case QBMP_MSG_EVENT_CONN_LIMIT:
        notifyEvent(QBMP_EVENT_CONN_OVER_LIMIT, static_cast<QbmpMessageIntPayload*>(msg.get())->value);
        return 0;
    default:
        if (v.type >= QBMP_MSG_EVENT_FIRST && v.type <= QBMP_MSG_EVENT_LAST) {
            notifyEvent(v.type - 765, static_cast<QbmpMessageIntPayload*>(msg.get())->value);
            return 0;
        }
        QLOG(QBMP_LOG_ERROR, m_number, "qbmp unknown message type:%d", int(v.type));
        return 0;
    }
}

} // namespace qbmp_sdk
