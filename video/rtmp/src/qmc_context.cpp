/*
 * Takes one RTMP session from an address to a running stream. Handshake splits the address,
 * resolves the host, connects the socket and shakes hands; ConnectApp then sends the connect
 * command, and Play or Publish opens the stream. That order matters, because the steps rely on the
 * address parts, socket and client that earlier ones left in the members. Afterwards ReadPacket
 * and WritePacket pass messages through the client, which works over the socket.
 */
#include "qmc_context.h"

#include "qmc_log.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qmc {

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
void replaceAll(std::string* s, const std::string& from, const std::string& to)
{
    for (size_t pos = s->find(from); pos != std::string::npos; pos = s->find(from, pos + to.size()))
        s->replace(pos, from.size(), to);
}

bool systemResolve(const std::string& host, uint32_t* addrBe)
{
    return vkos::resolveIpv4(host, addrBe);
}

// Atomic because sessions on other threads may load it while SetNameResolver stores a new one.
std::atomic<NameResolver> g_resolver{systemResolve};

// One lookup, shared by the session that waits for it and the helper thread
// that runs it: whichever lets go last frees it, so a session closed during
// a lookup that never ends leaves nothing behind for the helper to touch.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    // This flag and the two results below are written and read under the lock; host is set before
    // the helper starts and not changed after.
    bool finished = false;
    bool ok = false;
    uint32_t addr = 0;
    std::string host;
};

constexpr int kLookupSliceMs = 10;

// The lookup has no time limit of its own and ignores the interrupt, so it
// runs on a helper thread the session waits for only while it is wanted.
// 0 with the address, -1 when the name does not resolve or the wait ran out,
// 1011 when interrupted.
int lookupInterruptibly(const std::string& host, InterruptFlag* interrupt, int limitMs, uint32_t* addrBe)
{
    // The helper captures its own reference to the job, so returning early from the wait below
    // does not free what it still writes to.
    auto job = std::make_shared<Lookup>();
    job->host = host;
    const NameResolver resolve = g_resolver.load();
    try {
        std::thread([job, resolve] {
            uint32_t addr = 0;
            // Runs without the lock, so the waiting session can keep checking its interrupt and
            // deadline.
            const bool ok = resolve(job->host, &addr);
            std::lock_guard<std::mutex> g(job->lock);
            job->finished = true;
            job->ok = ok;
            job->addr = addr;
            job->done.notify_all();
        }).detach();
    } catch (...) {
        // The thread could not be started, which counts as a failed lookup.
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock<std::mutex> g(job->lock);
    // A finished result is looked at first, so an answer that arrives right at the deadline still
    // counts.
    while (!job->finished) {
        if (interrupt->IsSet())
            return QMC_ERROR_SOCKET_TIMEOUT;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        // Setting the interrupt does not notify this condition, so the wait is cut into slices of
        // 10 ms and the flag is checked between them. A finished lookup wakes it sooner.
        job->done.wait_for(g, std::chrono::milliseconds(kLookupSliceMs));
    }
    if (!job->ok)
        return -1;
    *addrBe = job->addr;
    return 0;
}

} // namespace

// Lookups already started keep the resolver they loaded.
void SetNameResolver(NameResolver resolver)
{
    g_resolver.store(resolver ? resolver : systemResolve);
}

// Only stores its arguments; the address is split later, in Handshake. A null interrupt is
// replaced here, so the other methods use m_interrupt without checking it.
Context::Context(std::string url, std::string extprotocol, std::shared_ptr<InterruptFlag> interrupt)
    : m_url(std::move(url)),
      m_extprotocol(std::move(extprotocol)),
      m_interrupt(interrupt ? std::move(interrupt) : std::make_shared<InterruptFlag>())
{
}

// The client holds a plain pointer to the socket, so it has to go first.
Context::~Context()
{
    m_client.reset();
    m_socket.reset();
}

// Returns the code unchanged, so that callers can log and return in one statement.
int Context::fail(const char* step, int code)
{
    // Host and port only: the rest of the address may carry credentials, and
    // so may the host part itself (user:password@, which the split leaves
    // in host and port).
    const std::string where = RedactAddress(m_host + ":" + m_port);
    QMC_LOG(QMC_LOG_ERROR, "rtmp %s failed for %s, ret=%d", step, where.c_str(), code);
    return code;
}

// For h:1936/live?vhost=v/s1 after the scheme, the stream is s1, the host h, the port 1936, the
// application live?vhost=v and the virtual host v. The result is always 0: an address without both
// an application and a stream part leaves the host empty, and ResolveHost then fails.
int Context::ParseUrl()
{
    m_tcUrl.clear();
    m_stream.clear();
    m_host.clear();
    m_app.clear();
    m_param.clear();
    m_vhost.clear();
    m_port.clear();
    // The last slash separates the stream name, so an application may itself contain slashes.
    const size_t last = m_url.rfind('/');
    if (last != std::string::npos) {
        m_stream = m_url.substr(last + 1);
        m_tcUrl = m_url.substr(0, last);
    }
    const size_t scheme = m_tcUrl.find("://");
    if (scheme != std::string::npos) {
        const std::string rest = m_tcUrl.substr(scheme + 3);
        const size_t slash = rest.find('/');
        if (slash != std::string::npos) {
            m_host = rest.substr(0, slash);
            m_app = rest.substr(slash + 1);
            m_port = "1935";
            const size_t colon = m_host.find(':');
            if (colon != std::string::npos) {
                m_port = m_host.substr(colon + 1);
                m_host = m_host.substr(0, colon);
            }
            m_vhost = m_host;
        }
    }
    const size_t q = m_app.find('?');
    if (q != std::string::npos)
        m_param = m_app.substr(q);
    // Separators other than "?" and "=" are only understood in a copy; the
    // application name itself stays as the address has it.
    std::string copy = m_app;
    replaceAll(&copy, ",", "?");
    replaceAll(&copy, "...", "?");
    replaceAll(&copy, "&&", "?");
    replaceAll(&copy, "=", "?");
    const size_t cq = copy.find('?');
    if (cq != std::string::npos) {
        const std::string query = copy.substr(cq + 1);
        const size_t v = query.find("vhost?");
        if (v != std::string::npos) {
            std::string value = query.substr(v + 6);
            if (!value.empty()) {
                const size_t end = value.find('?');
                m_vhost = value.substr(0, end);
            }
        }
    }
    return 0;
}

// Needs ResolveHost to have run, since the default virtual host is replaced by the resolved IP.
// The port is added only when it differs from 1935.
std::string Context::TcUrlForConnect() const
{
    std::string s = "rtmp://";
    s += m_vhost == "__defaultVhost__" ? m_ip : m_vhost;
    if (m_port != "1935")
        s += ":" + m_port;
    s += "/" + m_app + m_param;
    return s;
}

int Context::ResolveHost()
{
    // The old client points at the old socket and must be gone before the socket is replaced.
    m_client.reset();
    m_socket.reset(new SimpleSocketStream(m_interrupt));
    m_socket->SetConnectTimeoutMs(m_connectTimeoutMs);
    int r = m_socket->CreateSocket();
    if (r != 0)
        return fail("socket", r);
    m_ip.clear();
    uint32_t addr = 0;
    in_addr dotted{};
    bool resolved = false;
    // A dotted address is taken as it is, without starting a helper thread.
    if (!m_host.empty() && inet_pton(AF_INET, m_host.c_str(), &dotted) == 1) {
        addr = dotted.s_addr;
        resolved = true;
    } else if (!m_host.empty()) {
        // An interrupt keeps its own code, so the caller can tell it from a name that did not
        // resolve, which ends as -1 below.
        r = lookupInterruptibly(m_host, m_interrupt.get(), m_connectTimeoutMs, &addr);
        if (r == QMC_ERROR_SOCKET_TIMEOUT)
            return fail("name lookup", r);
        resolved = r == 0;
    }
    if (resolved) {
        // The bytes are read in memory order, so the first one is the first part of the address on
        // any machine.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr); // network order
        char text[32];
        snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        m_ip = text;
    }
    if (m_ip.empty())
        return fail("name lookup", -1);
    return 0;
}

int Context::ConnectServer()
{
    if (!m_socket)
        return fail("connect", -1);
    const int port = atoi(m_port.c_str());
    const int r = m_socket->Connect(m_ip, port);
    return r ? fail("connect", r) : 0;
}

// The first step that fails ends the sequence, and its code is returned without a second log line.
int Context::Handshake()
{
    int r = ParseUrl();
    if (r == 0)
        r = ResolveHost();
    if (r == 0)
        r = ConnectServer();
    if (r != 0)
        return r;
    m_client.reset(new vkrtmp::Client(m_socket.get()));
    r = m_client->handshake();
    return r ? fail("handshake", r) : 0;
}

int Context::ConnectApp()
{
    if (!m_client)
        return fail("connect command", -1);
    m_client->setExtProtocol(m_extprotocol);
    // Replaces the value ParseUrl left, which was only the address without its stream name.
    m_tcUrl = TcUrlForConnect();
    const int r = m_client->connectApp(m_app, m_tcUrl);
    return r ? fail("connect command", r) : 0;
}

int Context::Play()
{
    if (!m_client)
        return fail("play", -1);
    // The id obtained here also goes into each later WritePacket; Publish gets its id from the
    // publish call instead.
    int r = m_client->createStream(&m_streamId);
    if (r == 0)
        r = m_client->play(m_stream, m_streamId);
    return r ? fail("play", r) : 0;
}

int Context::Publish()
{
    if (!m_client)
        return fail("publish", -1);
    const int r = m_client->fmlePublish(m_stream, &m_streamId);
    return r ? fail("publish", r) : 0;
}

// Data and command messages come back with time 0; only audio and video carry their timestamp. On
// an error the type is 0 and the data empty.
int Context::ReadPacket(int* type, uint32_t* ts, std::vector<uint8_t>* data, bool returnOnOther)
{
    *type = 0;
    *ts = 0;
    data->clear();
    if (!m_client)
        return -1;
    for (;;) {
        vkrtmp::Message m;
        const int r = m_client->protocol().recvMessage(&m);
        if (r != 0)
            return r;
        switch (m.type) {
        case vkrtmp::kMsgAudio:
        case vkrtmp::kMsgVideo:
            *type = m.type;
            *ts = m.timestamp;
            break;
        case vkrtmp::kMsgAmf0Data:
        case vkrtmp::kMsgAmf3Data:
            *type = QMC_RTMP_DATA;
            break;
        case vkrtmp::kMsgAmf0Command:
            *type = QMC_RTMP_COMMAND;
            break;
        default:
            // Control and other messages: the protocol layer has acted on them.
            if (returnOnOther)
                return 0;
            continue;
        }
        // Takes over the payload's storage instead of copying it.
        data->swap(m.payload);
        return 0;
    }
}

int Context::WritePacket(int type, uint32_t ts, std::vector<uint8_t> data)
{
    // Each type has a fixed csid, and data and command messages are sent with time 0 whatever the
    // caller passed. An unknown type returns 0 even without a client.
    uint32_t csid;
    switch (type) {
    case QMC_RTMP_AUDIO: csid = 7; break;
    case QMC_RTMP_VIDEO: csid = 6; break;
    case QMC_RTMP_DATA: csid = 4; ts = 0; break;
    case QMC_RTMP_COMMAND: csid = 3; ts = 0; break;
    default: return 0;
    }
    if (!m_client)
        return -1;
    return m_client->protocol().sendMessage(static_cast<uint8_t>(type), csid, ts, m_streamId, data.data(), data.size());
}

int Context::WaitMessage(int ms)
{
    return m_client ? m_client->protocol().waitMessage(ms) : -1;
}

// The used count is zeroed first, so it stays 0 on every failure.
vkrtmp::Amf0Value* Context::ParseAmf0(const uint8_t* bytes, int size, int* used)
{
    if (used)
        *used = 0;
    if (!bytes) {
        vkrtmp::logf(4, "stream param bytes must not be NULL. ret=%d", vkrtmp::kErrAmf0);
        return nullptr;
    }
    if (size <= 0) {
        vkrtmp::logf(4, "stream param size must be positive. ret=%d", vkrtmp::kErrAmf0);
        return nullptr;
    }
    auto* v = new vkrtmp::Amf0Value;
    size_t n = 0;
    if (vkrtmp::amf0Read(bytes, static_cast<size_t>(size), v, &n) != 0) {
        delete v;
        return nullptr;
    }
    if (used)
        *used = static_cast<int>(n);
    return v;
}

// Has no effect before ResolveHost has made the socket, and a new ResolveHost starts with a fresh
// one. This holds for the send time-out and both buffer sizes too; the connect time-out is kept in
// the session.
void Context::SetRecvTimeout(int64_t us)
{
    if (m_socket)
        m_socket->SetRecvTimeout(us);
}

void Context::SetSendTimeout(int64_t us)
{
    if (m_socket)
        m_socket->SetSendTimeout(us);
}

int Context::SetRecvBuffer(int bytes)
{
    return m_socket ? m_socket->SetRecvBuffer(bytes) : -1;
}

int Context::SetSendBuffer(int bytes)
{
    return m_socket ? m_socket->SetSendBuffer(bytes) : -1;
}

} // namespace qmc
