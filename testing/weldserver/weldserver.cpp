/*
 * Accepts loopback clients that speak in messages with a 14-byte header, records what they send
 * and answers their connect request as the options say. One thread accepts, and each connection
 * gets a thread that reads the request, may hold or skip the answer, then splits the incoming
 * bytes into messages. The calling thread waits for progress, reads copies of the records, sends
 * bytes, pauses reading or closes a connection, naming it by its place in order of acceptance. One
 * mutex guards the shared state, and one condition variable is notified when it changes. Options
 * must be set before the connect request they are meant for arrives.
 */
#include "weldserver.h"

#include <vkos/vkos.h>

#include <chrono>
#include <sys/socket.h>

namespace vktest {

// The mutex guards the flags and records. Entries stay in the list after their connection ends, so
// indexes and the pointers held by threads remain valid.
struct WeldServer::Conn {
    int fd = -1;
    std::thread thread;
    bool reading = true;
    bool clientClosed = false;
    bool closeRequested = false;
    Request request;
    std::string received;
    std::vector<Message> messages;
};

namespace {
uint32_t Get32(const std::string &s, size_t at)
{
    // Goes through uint8_t because a signed char of 0x80 or more would spread its sign into the
    // higher bytes. The caller makes sure that four bytes are there.
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}
uint16_t Get16(const std::string &s, size_t at)
{
    return uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1]));
}
void Put32(std::string &s, uint32_t v)
{
    s.push_back(char(v >> 24));
    s.push_back(char(v >> 16));
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}
} // namespace

// Big-endian: two bytes of type, then four each of length, pts and dts. The length leaves out
// these 14 bytes.
std::string WeldServer::header(uint16_t type, uint32_t length, uint32_t pts, uint32_t dts)
{
    std::string h;
    h.push_back(char(type >> 8));
    h.push_back(char(type));
    Put32(h, length);
    Put32(h, pts);
    Put32(h, dts);
    return h;
}

WeldServer::WeldServer() = default;

WeldServer::~WeldServer()
{
    stop();
}

bool WeldServer::start()
{
    m_listen = vkos::tcpListenLoopback(0, &m_port);
    if (m_listen < 0)
        return false;
    // Set before the thread starts, since acceptLoop leaves as soon as it finds this false.
    m_running = true;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// A second call, or one without a start, returns at once. The lock is dropped before joining
// because the threads need it to finish. The accept thread is joined first, so the list no longer
// grows while it is walked without the lock. Sockets are closed last, when no connection thread
// can still use a descriptor number that the system might hand out again.
void WeldServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        m_released = true;
        for (auto &c : m_conns) {
            c->closeRequested = true;
            vkos::shutdownSocket(c->fd);
        }
    }
    m_changed.notify_all();
    vkos::shutdownSocket(m_listen);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (auto &c : m_conns)
        if (c->thread.joinable())
            c->thread.join();
    for (auto &c : m_conns)
        vkos::closeSocket(c->fd);
    vkos::closeSocket(m_listen);
}

void WeldServer::setOptions(const Options &options)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options = options;
}

// Nothing sets the flag back, so connections that come later are not held either.
void WeldServer::releaseResponses()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

void WeldServer::acceptLoop()
{
    for (;;) {
        // The timeout brings the loop back regularly to check m_running.
        int fd = vkos::tcpAccept(m_listen, 100);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) {
            vkos::closeSocket(fd);
            return;
        }
        if (fd < 0)
            continue;
        // Held by pointer, so the Conn keeps its address when the list grows.
        auto conn = std::make_unique<Conn>();
        conn->fd = fd;
        Conn *c = conn.get();
        m_conns.push_back(std::move(conn));
        c->thread = std::thread([this, c] { serve(c); });
        m_changed.notify_all();
    }
}

void WeldServer::serve(Conn *c)
{
    std::string in;
    // Reads until in holds at least n bytes; false means that the connection is closing or the
    // client has gone. It may read more than n, and the surplus stays in in.
    auto fill = [&](size_t n) {
        char buf[65536];
        while (in.size() < n) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait_for(lock, std::chrono::milliseconds(20),
                                   [&] { return c->reading || c->closeRequested; });
                if (c->closeRequested)
                    return false;
                // While reading is off nothing is taken from the socket, so the client's data
                // backs up on its way here.
                if (!c->reading)
                    continue;
            }
            const int ready = vkos::waitSocket(c->fd, vkos::kReadable, 20);
            if (ready <= 0)
                continue;
            const ssize_t got = vkos::recvSome(c->fd, buf, sizeof buf);
            if (got <= 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                c->clientClosed = true;
                m_changed.notify_all();
                return false;
            }
            in.append(buf, size_t(got));
        }
        return true;
    };

    // Connect request.
    if (!fill(14))
        return;
    const uint32_t length = Get32(in, 2);
    // The limit of 1 MiB also keeps 14 + length from overflowing.
    if (length > (1u << 20) || !fill(14 + length))
        return;
    Options options;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Request &r = c->request;
        r.announcedLength = length;
        r.raw = in.substr(0, 14 + length);
        // The body is mode, role, name length, name, token length, token. With the name "cam" the
        // token length is at 21 and the token at 23. Each size check comes before the read it
        // protects, because substr throws when it starts past the end; fields not reached keep
        // their defaults.
        if (length >= 4) {
            r.mode = uint8_t(in[14]);
            r.role = uint8_t(in[15]);
            const uint16_t n = Get16(in, 16);
            if (18u + n <= in.size()) {
                r.name = in.substr(18, n);
                if (20u + n <= in.size()) {
                    const uint16_t t = Get16(in, 18 + n);
                    r.token = in.substr(20 + n, t);
                }
            }
        }
        // A copy, so a later setOptions does not change this connection.
        options = m_options;
        m_changed.notify_all();
    }
    in.erase(0, 14 + length);

    if (options.holdResponse) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_released || c->closeRequested; });
    }
    if (options.answer) {
        // The announced length comes from the options, not from the four bytes of result that
        // follow, so a test can make the two disagree.
        std::string response = header(options.responseType, options.announcedLength, 0, 0);
        Put32(response, options.result);
        vkos::sendAll(c->fd, response.data(), response.size(), 5000);
    }

    // Messages until the client closes.
    char buf[65536];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (c->closeRequested)
                return;
            if (!c->reading) {
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
                continue;
            }
        }
        const int ready = vkos::waitSocket(c->fd, vkos::kReadable, 20);
        if (ready <= 0)
            continue;
        const ssize_t got = vkos::recvSome(c->fd, buf, sizeof buf);
        // Held through the parsing, so a waiter sees the raw bytes and the messages cut from them
        // together.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (got <= 0) {
            c->clientClosed = true;
            m_changed.notify_all();
            return;
        }
        in.append(buf, size_t(got));
        c->received.append(buf, size_t(got));
        // The length is read only once a whole header is there. With 30 bytes buffered and a
        // payload of 5, one message takes 19 and the other 11 wait for more.
        while (in.size() >= 14 && in.size() >= 14 + size_t(Get32(in, 2))) {
            Message m;
            m.type = Get16(in, 0);
            const uint32_t n = Get32(in, 2);
            m.pts = Get32(in, 6);
            m.dts = Get32(in, 10);
            m.payload = in.substr(14, n);
            in.erase(0, 14 + n);
            c->messages.push_back(std::move(m));
        }
        m_changed.notify_all();
    }
}

// Counts connections accepted so far, including those that have ended.
bool WeldServer::waitConnections(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_conns.size() >= n; });
}

// May be called before connection i exists; it then waits for that as well.
bool WeldServer::waitMessages(size_t i, size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return i < m_conns.size() && m_conns[i]->messages.size() >= n; });
}

// Only a receive reveals the close, so it goes unnoticed while reading is off.
bool WeldServer::waitClientClosed(size_t i, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return i < m_conns.size() && m_conns[i]->clientClosed; });
}

size_t WeldServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conns.size();
}

// Gives an empty Request for an unknown index, and also until the connect request has been read.
WeldServer::Request WeldServer::request(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_conns.size() ? m_conns[i]->request : Request();
}

std::vector<WeldServer::Message> WeldServer::messages(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_conns.size() ? m_conns[i]->messages : std::vector<Message>();
}

std::string WeldServer::receivedBytes(size_t i) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_conns.size() ? m_conns[i]->received : std::string();
}

bool WeldServer::send(size_t i, uint16_t type, const std::string &payload, uint32_t pts, uint32_t dts)
{
    return sendRaw(i, header(type, uint32_t(payload.size()), pts, dts) + payload);
}

bool WeldServer::sendRaw(size_t i, const std::string &bytes)
{
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (i >= m_conns.size())
            return false;
        // Only the descriptor is taken under the lock. The send can last up to five seconds, and
        // the connection threads need the lock meanwhile.
        fd = m_conns[i]->fd;
    }
    return vkos::sendAll(fd, bytes.data(), bytes.size(), 5000);
}

void WeldServer::setReading(size_t i, bool reading)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (i < m_conns.size())
            m_conns[i]->reading = reading;
    }
    m_changed.notify_all();
}

// Only shuts the socket down; the descriptor stays open until stop, as the connection's thread may
// still be using it.
void WeldServer::closeConnection(size_t i)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (i < m_conns.size()) {
        m_conns[i]->closeRequested = true;
        vkos::shutdownSocket(m_conns[i]->fd);
    }
    m_changed.notify_all();
}

} // namespace vktest
