// The TCP transport under the RTMP protocol layer: a non-blocking socket,
// reads and writes with time-outs made of short readiness waits, byte
// counters for the acknowledgements, and an interrupt shared by every
// socket stream of one session.
#pragma once

#include "vkos/vkos.h"
#include "vkrtmp/io.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qmc {

// One stop flag per handle. Once set it stays set: every connect, read,
// write and wait that uses it, running or to come, ends with 1011, at once
// through the waker and at the latest at the next 200 ms wait slice.
class InterruptFlag {
public:
    void Set()
    {
        m_set.store(true);
        m_waker.wake();
    }
    bool IsSet() const { return m_set.load(); }
    vkos::Waker* waker() { return &m_waker; }

private:
    std::atomic<bool> m_set{false};
    vkos::Waker m_waker;
};

enum {
    QMC_ERROR_SOCKET_CREATE = vkrtmp::kErrSocket,
    QMC_ERROR_SOCKET_READ = vkrtmp::kErrRead,
    QMC_ERROR_SOCKET_WRITE = vkrtmp::kErrWrite,
    QMC_ERROR_SOCKET_TIMEOUT = vkrtmp::kErrTimeout,
    QMC_ERROR_SOCKET_CONNECT = vkrtmp::kErrConnect,
};

constexpr int64_t kDefaultIoTimeoutUs = 30000000;
// A negative time-out stands for this many microseconds (about 71.6 min).
constexpr int64_t kLongestTimeoutUs = 4294967295LL;
constexpr int kConnectTimeoutMs = 30000;
constexpr int kWaitSliceMs = 200;

struct IoVec {
    const void* base;
    size_t len;
};

class SimpleSocketStream : public vkrtmp::ByteIo {
public:
    // Without a flag the stream makes its own.
    explicit SimpleSocketStream(std::shared_ptr<InterruptFlag> interrupt = nullptr);
    ~SimpleSocketStream() override;
    SimpleSocketStream(const SimpleSocketStream&) = delete;
    SimpleSocketStream& operator=(const SimpleSocketStream&) = delete;

    bool IsNeverTimeout(int64_t us) const { return us == -1; }
    void Interrupt() { m_interrupt->Set(); }
    // Ready for Connect; 1011 when the session was already interrupted.
    int CreateSocket();
    // Non-blocking connect within the connect limit: 0, 1012, 1011 when
    // interrupted, 1000 when the socket cannot be set up.
    int Connect(const std::string& ip, int port);
    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

    void SetRecvTimeout(int64_t us) { m_recvTimeout = us; }
    int64_t GetRecvTimeout() const { return m_recvTimeout; }
    void SetSendTimeout(int64_t us) { m_sendTimeout = us; }
    int64_t GetSendTimeout() const { return m_sendTimeout; }
    int SetRecvBuffer(int bytes);
    int SetSendBuffer(int bytes);
    int64_t GetRecvBytes() const { return m_recvBytes; }
    int64_t GetSendBytes() const { return m_sendBytes; }

    int WaitReadable(int ms);
    int Read(void* buf, size_t size, size_t* nread);
    int ReadFully(void* buf, size_t size, size_t* nread);
    int Write(const void* buf, size_t size, size_t* nwritten);
    int WriteVector(const IoVec* iov, int count, size_t* nwritten);

    // The protocol layer's view.
    int read(void* buf, size_t size, size_t* nread) override { return Read(buf, size, nread); }
    int write(const void* buf, size_t size, size_t* nwritten) override { return Write(buf, size, nwritten); }
    int waitReadable(int ms) override { return WaitReadable(ms); }
    int64_t recvBytes() const override { return m_recvBytes; }
    int64_t sendBytes() const override { return m_sendBytes; }
    void setRecvTimeout(int64_t us) override { m_recvTimeout = us; }
    int64_t recvTimeout() const override { return m_recvTimeout; }
    void setSendTimeout(int64_t us) override { m_sendTimeout = us; }
    int64_t sendTimeout() const override { return m_sendTimeout; }
    int setRecvBuffer(int bytes) override { return SetRecvBuffer(bytes); }
    int setSendBuffer(int bytes) override { return SetSendBuffer(bytes); }
    void interrupt() override { Interrupt(); }

    int fd() const { return m_fd; }

private:
    // One readiness wait; kWoken when interrupted.
    int waitOnce(int what, int ms);
    // The same for at most a slice and what is left of the time-out.
    int waitSlice(int what, int64_t startUs, int64_t limitUs);

    std::shared_ptr<InterruptFlag> m_interrupt;
    int64_t m_recvTimeout = kDefaultIoTimeoutUs;
    int64_t m_sendTimeout = kDefaultIoTimeoutUs;
    int64_t m_recvBytes = 0;
    int64_t m_sendBytes = 0;
    int m_fd = vkos::kInvalidSocket;
    int m_connectTimeoutMs = kConnectTimeoutMs;
};

} // namespace qmc
