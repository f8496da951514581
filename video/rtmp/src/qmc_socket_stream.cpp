/*
 * Moves bytes over one non-blocking TCP socket, with connects and transfers bounded by time-outs
 * and breakable from another thread. Read and Write try the transfer first and, when the socket is
 * not ready, sleep through waitSlice and waitOnce for one slice at most before trying again. The
 * interrupt flag is looked at before each operation and after each wait. Connect must succeed
 * first; without a socket the transfers fail at once.
 */
#include "qmc_socket_stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qmc {

namespace {

int64_t nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// -1 becomes 4294967295 us, which lets Read and Write compare elapsed time without a special case.
// 0 stays 0 and ends a Read before its first receive.
int64_t limitOf(int64_t us)
{
    return us < 0 ? kLongestTimeoutUs : us;
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

SimpleSocketStream::SimpleSocketStream(std::shared_ptr<InterruptFlag> interrupt)
    : m_interrupt(interrupt ? std::move(interrupt) : std::make_shared<InterruptFlag>())
{
}

SimpleSocketStream::~SimpleSocketStream()
{
    vkos::closeSocket(m_fd);
}

int SimpleSocketStream::CreateSocket()
{
    // The flag is the owner's and is never cleared here, so a stop asked
    // for before the socket exists still ends the session.
    vkos::closeSocket(m_fd);
    return m_interrupt->IsSet() ? QMC_ERROR_SOCKET_TIMEOUT : 0;
}

int SimpleSocketStream::Connect(const std::string& ip, int port)
{
    if (m_interrupt->IsSet())
        return QMC_ERROR_SOCKET_TIMEOUT;
    // Checked before the cast to 16 bits, where 65536 would turn into port 0.
    if (port < 0 || port > 65535)
        return QMC_ERROR_SOCKET_CONNECT;
    vkos::closeSocket(m_fd);
    int err = 0;
    const int fd = vkos::tcpConnect(ip, static_cast<uint16_t>(port), m_connectTimeoutMs, &err, m_interrupt->waker());
    if (fd < 0) {
        if (err == ECANCELED || m_interrupt->IsSet())
            return QMC_ERROR_SOCKET_TIMEOUT;
        // Out of descriptors or memory: the socket itself could not be made.
        if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM)
            return QMC_ERROR_SOCKET_CREATE;
        return QMC_ERROR_SOCKET_CONNECT;
    }
    m_fd = fd;
    // Read and Write rely on EAGAIN to get to their timed waits; on a blocking socket a call could
    // sit in the kernel past its limit.
    if (!vkos::setNonBlocking(m_fd, true)) {
        vkos::closeSocket(m_fd);
        return QMC_ERROR_SOCKET_CREATE;
    }
    return m_interrupt->IsSet() ? QMC_ERROR_SOCKET_TIMEOUT : 0;
}

int SimpleSocketStream::SetRecvBuffer(int bytes)
{
    return vkos::setBufferSizes(m_fd, bytes, 0) ? 0 : -1;
}

int SimpleSocketStream::SetSendBuffer(int bytes)
{
    return vkos::setBufferSizes(m_fd, 0, bytes) ? 0 : -1;
}

int SimpleSocketStream::waitOnce(int what, int ms)
{
    const int w = vkos::waitSocket(m_fd, what, ms, m_interrupt->waker());
    if (w > 0 && (w & vkos::kWoken)) {
        // Keep the waker woken for every other wait of this session.
        m_interrupt->waker()->wake();
        return vkos::kWoken;
    }
    return w;
}

int SimpleSocketStream::waitSlice(int what, int64_t startUs, int64_t limitUs)
{
    // Rounds up to whole milliseconds so that the last fraction is slept through, not spun
    // through: 1 us left gives (1 + 999) / 1000 = 1 ms. With 30 s left the wait is the 200 ms
    // slice, and past the limit it is 0.
    const int64_t leftMs = (limitUs - (nowUs() - startUs) + 999) / 1000;
    return waitOnce(what, static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(kWaitSliceMs, leftMs))));
}

int SimpleSocketStream::WaitReadable(int ms)
{
    if (m_interrupt->IsSet())
        return -QMC_ERROR_SOCKET_TIMEOUT;
    if (m_fd < 0)
        return -1;
    const int w = waitOnce(vkos::kReadable, ms);
    // kWoken is a positive flag like readiness, so it is turned into a negative code that callers
    // cannot take for readable data.
    return w == vkos::kWoken ? -QMC_ERROR_SOCKET_TIMEOUT : w;
}

int SimpleSocketStream::Read(void* buf, size_t size, size_t* nread)
{
    *nread = 0;
    if (m_interrupt->IsSet())
        return QMC_ERROR_SOCKET_TIMEOUT;
    if (m_fd < 0)
        return QMC_ERROR_SOCKET_READ;
    const int64_t start = nowUs();
    const int64_t limit = limitOf(m_recvTimeout);
    for (;;) {
        if (nowUs() - start >= limit)
            return QMC_ERROR_SOCKET_TIMEOUT;
        const ssize_t n = vkos::recvSome(m_fd, buf, size);
        if (n > 0) {
            *nread = static_cast<size_t>(n);
            m_recvBytes += n;
            return 0;
        }
        // Zero is the peer's end of stream and leaves errno unset, so it is tested before
        // wouldBlock.
        if (n == 0 || !wouldBlock())
            return QMC_ERROR_SOCKET_READ;
        const int w = waitSlice(vkos::kReadable, start, limit);
        if (w < 0)
            return QMC_ERROR_SOCKET_READ;
        if (w == vkos::kWoken || m_interrupt->IsSet())
            return QMC_ERROR_SOCKET_TIMEOUT;
    }
}

int SimpleSocketStream::ReadFully(void* buf, size_t size, size_t* nread)
{
    return readFully(buf, size, nread);
}

int SimpleSocketStream::Write(const void* buf, size_t size, size_t* nwritten)
{
    size_t done = 0;
    if (nwritten)
        *nwritten = 0;
    if (m_interrupt->IsSet())
        return QMC_ERROR_SOCKET_TIMEOUT;
    if (m_fd < 0)
        return QMC_ERROR_SOCKET_WRITE;
    const auto* p = static_cast<const uint8_t*>(buf);
    const int64_t start = nowUs();
    const int64_t limit = limitOf(m_sendTimeout);
    while (done < size) {
        // The limit covers the whole buffer: progress does not restart the clock.
        if (nowUs() - start >= limit)
            return QMC_ERROR_SOCKET_TIMEOUT;
        const ssize_t n = vkos::sendSome(m_fd, p + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            m_sendBytes += n;
            if (nwritten)
                *nwritten = done;
            // A write whose last byte has gone out counts as done even if a stop came meanwhile.
            if (done < size && m_interrupt->IsSet())
                return QMC_ERROR_SOCKET_TIMEOUT;
            continue;
        }
        if (n < 0 && !wouldBlock())
            return QMC_ERROR_SOCKET_WRITE;
        const int w = waitSlice(vkos::kWritable, start, limit);
        if (w < 0)
            return QMC_ERROR_SOCKET_WRITE;
        if (w == vkos::kWoken || m_interrupt->IsSet())
            return QMC_ERROR_SOCKET_TIMEOUT;
    }
    return 0;
}

int SimpleSocketStream::WriteVector(const IoVec* iov, int count, size_t* nwritten)
{
    size_t total = 0;
    if (nwritten)
        *nwritten = 0;
    for (int i = 0; i < count; ++i) {
        size_t n = 0;
        const int r = Write(iov[i].base, iov[i].len, &n);
        total += n;
        // Set before the error check so that bytes of a failed piece count: pieces of 12 and 100
        // bytes, the second failing after 40, report 52. Each piece gets a full send time-out of
        // its own.
        if (nwritten)
            *nwritten = total;
        if (r != 0)
            return r;
    }
    return 0;
}

} // namespace qmc
