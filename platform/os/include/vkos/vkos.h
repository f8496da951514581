// Small operating-system layer for the stream clients (POSIX sockets, poll,
// monotonic time, events). Everything reports errors through results and
// errno-style codes; nothing throws and nothing raises SIGPIPE.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace vkos {

// ---- time ---------------------------------------------------------------
// Milliseconds of a clock that never jumps (for time-outs and periods).
int64_t monotonicMs();
// Milliseconds since 1970-01-01 UTC (for log stamps only).
int64_t wallClockMs();
void sleepMs(int ms);

// ---- sockets ------------------------------------------------------------
constexpr int kInvalidSocket = -1;

// Resolves a dotted IPv4 text directly, otherwise the first IPv4 address of
// a name lookup. Address in network byte order.
bool resolveIpv4(const std::string& host, uint32_t* addr_be);

// TCP connect with a time limit. Gives a blocking socket, or -1 with *err
// set (ETIMEDOUT when the limit passed, the connect error otherwise,
// EHOSTUNREACH for a name that does not resolve).
int tcpConnect(const std::string& host, uint16_t port, int timeout_ms, int* err);
class Waker;
// As above, also ending at once when the waker is (or gets) woken: -1 with
// *err = ECANCELED, and the waker stays woken for every other wait on it.
int tcpConnect(const std::string& host, uint16_t port, int timeout_ms, int* err, Waker* waker);

// A listening socket on 127.0.0.1; port 0 takes a free port. *bound gets the
// port actually bound. -1 on failure.
int tcpListenLoopback(uint16_t port, uint16_t* bound);
// Accepts one client within the time limit (-1 waits without limit);
// -1 on time-out or error.
int tcpAccept(int listen_fd, int timeout_ms);

bool setNonBlocking(int fd, bool on);
bool setNoDelay(int fd, bool on);
bool setBufferSizes(int fd, int recv_bytes, int send_bytes);
// TCP keep-alive on: the first probe after idle_ms without traffic, then one
// every interval_ms (whole seconds on this system, at least 1).
bool setKeepAlive(int fd, int idle_ms, int interval_ms);
void closeSocket(int& fd);
// Stops reads and writes of a socket another thread may be blocked on.
void shutdownSocket(int fd);

// Wait with poll (never select, which fails for descriptors >= 1024).
// Flags: kReadable, kWritable. Gives the ready flags, 0 on time-out, -1 on
// error (errno kept; EINTR is reported as 0).
constexpr int kReadable = 1;
constexpr int kWritable = 2;
int waitSocket(int fd, int what, int timeout_ms);

// Lets another thread end a wait on a socket at once (an eventfd), so a
// worker can sleep until its socket or its owner has something for it.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool valid() const { return m_fd >= 0; }
    void wake();
    int fd() const { return m_fd; }
    void drain();

private:
    int m_fd = -1;
};

// As waitSocket, also ending when the waker was woken: kWoken is then among
// the flags (and the waker is drained).
constexpr int kWoken = 4;
int waitSocket(int fd, int what, int timeout_ms, Waker* waker);

// One send without SIGPIPE; EINTR is retried. Result as send(2).
ssize_t sendSome(int fd, const void* data, size_t len);
// Sends everything on a blocking or non-blocking socket, waiting with poll
// up to timeout_ms in total (-1 without limit). false on error or time-out.
bool sendAll(int fd, const void* data, size_t len, int timeout_ms = -1);
// One receive; EINTR is retried. Result as recv(2).
ssize_t recvSome(int fd, void* data, size_t len);

// ---- threads ------------------------------------------------------------
uint64_t currentThreadId();
void setCurrentThreadName(const char* name);

// A manual- or auto-reset event, as stream workers signal each other.
class Event {
public:
    explicit Event(bool manual_reset = true) : m_manual(manual_reset) {}
    void set();
    void reset();
    // true when set within the time limit (-1 waits without limit).
    bool wait(int timeout_ms = -1);
    bool isSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
    bool m_manual;
};

// ---- files --------------------------------------------------------------
// Log lines name cameras, devices and servers: log files are their user's
// alone (rw-------), whatever the process's file mode mask, and a file an
// earlier version left readable to others is narrowed when next opened.
// Opens the file for appending (created when missing), or null with errno.
std::FILE* openLogFile(const std::string& path);
// For writers that open the file themselves (streams): creates a missing
// file empty and owner-only and narrows an existing one. False on failure.
bool prepareLogFile(const std::string& path);
// Every log folder of the program, the client's and each library's, is made
// here: created with its missing parents owner-only (rwx------); an existing
// one of ours that an earlier run left open is narrowed to its owner, and
// every file of ours directly in it loses the rights of group and others.
// The folder is opened as itself and its files one by one, never through a
// link; a link in the folder's place is used as it is. The working directory
// and sticky folders (/tmp) are never narrowed. False when the folder is not
// there after, with errno set and `failed` (when given) naming the level
// that could not be made.
bool makeLogFolder(const std::string& path, std::string* failed = nullptr);

} // namespace vkos
