// The byte transport under the RTMP protocol layer, its result codes and the
// layer's log sink. A transport is used by one thread; only interrupt() may
// come from another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vkrtmp {

// Result codes (0 is success). The transport's codes come first; the
// protocol layer adds its own from 2000 on.
enum : int {
    kErrSocket = 1000,       // the socket cannot be made or set up
    kErrRead = 1007,         // a read failed or the peer closed
    kErrWrite = 1009,        // a write failed
    kErrTimeout = 1011,      // time-out, or the stream was interrupted
    kErrConnect = 1012,      // the TCP connection could not be made
    kErrHandshake = 2001,    // the peer's handshake is not RTMP version 3
    kErrChunk = 2002,        // a chunk header that does not fit the stream
    kErrTooLarge = 2003,     // a message or chunk size above its limit
    kErrAmf0 = 2004,         // an AMF0 value that cannot be read
    kErrCommand = 2005,      // a command answer of the wrong shape
    kErrRefused = 2006,      // the server answered "_error"
};

class ByteIo {
public:
    virtual ~ByteIo();
    // Reads at least one byte (up to size): 0, or an error code.
    virtual int read(void* buf, size_t size, size_t* nread) = 0;
    // Writes all size bytes: 0, or an error code (*nwritten: what went out).
    virtual int write(const void* buf, size_t size, size_t* nwritten) = 0;
    // >0 readable, 0 time-out, <0 error (-kErrTimeout when interrupted).
    virtual int waitReadable(int ms) = 0;
    virtual int64_t recvBytes() const = 0;
    virtual int64_t sendBytes() const = 0;

    virtual void setRecvTimeout(int64_t us) { (void)us; }
    virtual int64_t recvTimeout() const { return -1; }
    virtual void setSendTimeout(int64_t us) { (void)us; }
    virtual int64_t sendTimeout() const { return -1; }
    virtual int setRecvBuffer(int bytes) { (void)bytes; return 0; }
    virtual int setSendBuffer(int bytes) { (void)bytes; return 0; }
    virtual void interrupt() {}

    // Reads exactly size bytes: 0 or the first error.
    int readFully(void* buf, size_t size, size_t* nread);
};

// An in-memory transport for tests and fuzzing: reads come from the given
// bytes (then kErrRead), writes are collected.
class MemoryIo : public ByteIo {
public:
    explicit MemoryIo(std::vector<uint8_t> input = {});
    void append(const void* data, size_t n);
    // Reads hand out at most this many bytes at a time (to split chunks).
    void setReadStep(size_t n) { m_step = n ? n : 1; }
    int read(void* buf, size_t size, size_t* nread) override;
    int write(const void* buf, size_t size, size_t* nwritten) override;
    int waitReadable(int ms) override;
    int64_t recvBytes() const override { return m_recv; }
    int64_t sendBytes() const override { return static_cast<int64_t>(m_out.size()); }
    const std::vector<uint8_t>& output() const { return m_out; }
    void clearOutput() { m_out.clear(); }

private:
    std::vector<uint8_t> m_in;
    size_t m_pos = 0;
    size_t m_step = static_cast<size_t>(-1);
    int64_t m_recv = 0;
    std::vector<uint8_t> m_out;
};

// The layer's own messages (levels 1 trace, 3 warn, 4 error) go to one
// process-wide sink; none is set at first.
using LogSink = void (*)(int level, const char* text);
void setLogSink(LogSink sink);
void logf(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace vkrtmp
