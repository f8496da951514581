#include "vkos/vkos.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vkos {

bool resolveIpv4(const std::string& host, uint32_t* addr_be)
{
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
        *addr_be = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    *addr_be = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

bool setNonBlocking(int fd, bool on)
{
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl < 0)
        return false;
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, fl) == 0;
}

bool setNoDelay(int fd, bool on)
{
    int v = on ? 1 : 0;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

bool setBufferSizes(int fd, int recv_bytes, int send_bytes)
{
    bool ok = true;
    if (recv_bytes > 0)
        ok &= setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recv_bytes, sizeof recv_bytes) == 0;
    if (send_bytes > 0)
        ok &= setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes) == 0;
    return ok;
}

bool setKeepAlive(int fd, int idle_ms, int interval_ms)
{
    int on = 1;
    int idle = idle_ms / 1000 > 0 ? idle_ms / 1000 : 1;
    int interval = interval_ms / 1000 > 0 ? interval_ms / 1000 : 1;
    return setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0;
}

void closeSocket(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = kInvalidSocket;
    }
}

void shutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

int waitSocket(int fd, int what, int timeout_ms)
{
    pollfd p{};
    p.fd = fd;
    if (what & kReadable)
        p.events |= POLLIN;
    if (what & kWritable)
        p.events |= POLLOUT;
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    int ready = 0;
    // Errors and hang-ups count as ready so the caller's next call sees them.
    if ((what & kReadable) && (p.revents & (POLLIN | POLLERR | POLLHUP)))
        ready |= kReadable;
    if ((what & kWritable) && (p.revents & (POLLOUT | POLLERR | POLLHUP)))
        ready |= kWritable;
    return ready;
}

Waker::Waker()
{
    m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Waker::~Waker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Waker::wake()
{
    if (m_fd < 0)
        return;
    const uint64_t one = 1;
    ssize_t r = ::write(m_fd, &one, sizeof one);
    (void)r; // a full counter still wakes the waiter
}

void Waker::drain()
{
    uint64_t v;
    if (m_fd >= 0)
        while (::read(m_fd, &v, sizeof v) > 0) {
        }
}

int waitSocket(int fd, int what, int timeout_ms, Waker* waker)
{
    if (!waker || !waker->valid())
        return waitSocket(fd, what, timeout_ms);
    pollfd p[2]{};
    p[0].fd = fd;
    if (what & kReadable)
        p[0].events |= POLLIN;
    if (what & kWritable)
        p[0].events |= POLLOUT;
    p[1].fd = waker->fd();
    p[1].events = POLLIN;
    int r = ::poll(p, 2, timeout_ms);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    if (p[0].revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    int ready = 0;
    if ((what & kReadable) && (p[0].revents & (POLLIN | POLLERR | POLLHUP)))
        ready |= kReadable;
    if ((what & kWritable) && (p[0].revents & (POLLOUT | POLLERR | POLLHUP)))
        ready |= kWritable;
    if (p[1].revents & POLLIN) {
        waker->drain();
        ready |= kWoken;
    }
    return ready;
}

int tcpConnect(const std::string& host, uint16_t port, int timeout_ms, int* err)
{
    return tcpConnect(host, port, timeout_ms, err, nullptr);
}

int tcpConnect(const std::string& host, uint16_t port, int timeout_ms, int* err, Waker* waker)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    uint32_t addr = 0;
    if (!resolveIpv4(host, &addr)) {
        *err = EHOSTUNREACH;
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    setNonBlocking(fd, true);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (r < 0 && errno != EINPROGRESS && errno != EINTR) {
        *err = errno;
        closeSocket(fd);
        return -1;
    }
    if (r < 0) {
        const int64_t deadline = monotonicMs() + (timeout_ms < 0 ? 0 : timeout_ms);
        for (;;) {
            int left = timeout_ms < 0 ? -1 : static_cast<int>(deadline - monotonicMs());
            if (timeout_ms >= 0 && left <= 0) {
                *err = ETIMEDOUT;
                closeSocket(fd);
                return -1;
            }
            int w = waitSocket(fd, kWritable, left, waker);
            if (w > 0 && (w & kWoken)) {
                waker->wake();
                *err = ECANCELED;
                closeSocket(fd);
                return -1;
            }
            if (w < 0) {
                *err = errno;
                closeSocket(fd);
                return -1;
            }
            if (w > 0)
                break;
        }
        int soerr = 0;
        socklen_t len = sizeof soerr;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0 || soerr != 0) {
            *err = soerr ? soerr : errno;
            closeSocket(fd);
            return -1;
        }
    }
    setNonBlocking(fd, false);
    *err = 0;
    return fd;
}

int tcpListenLoopback(uint16_t port, uint16_t* bound)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
        closeSocket(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (bound)
        *bound = ntohs(sa.sin_port);
    return fd;
}

int tcpAccept(int listen_fd, int timeout_ms)
{
    int w = waitSocket(listen_fd, kReadable, timeout_ms);
    if (w <= 0)
        return -1;
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return fd;
}

ssize_t sendSome(int fd, const void* data, size_t len)
{
    for (;;) {
        ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool sendAll(int fd, const void* data, size_t len, int timeout_ms)
{
    const auto* p = static_cast<const uint8_t*>(data);
    const int64_t deadline = monotonicMs() + (timeout_ms < 0 ? 0 : timeout_ms);
    while (len > 0) {
        ssize_t n = sendSome(fd, p, len);
        if (n > 0) {
            p += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        int left = timeout_ms < 0 ? -1 : static_cast<int>(deadline - monotonicMs());
        if (timeout_ms >= 0 && left <= 0)
            return false;
        if (waitSocket(fd, kWritable, left) < 0)
            return false;
    }
    return true;
}

ssize_t recvSome(int fd, void* data, size_t len)
{
    for (;;) {
        ssize_t n = ::recv(fd, data, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

} // namespace vkos
