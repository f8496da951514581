// Stand-in QBMP stream server for tests and the demo: listens on 127.0.0.1,
// answers the handshake, heartbeats and requests, and sends Qav frames. It
// can also misbehave on purpose (garbage, cut messages, silence, a closed
// socket) through the raw send and close calls.
#pragma once

#include "qbmp_protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qbmptest {

struct ServerOptions {
    bool answer_handshake = true;
    uint16_t answer_type = 2;
    int result = 0;
    std::string public_key;
    std::string answer_payload; // when set, sent as the answer's payload unchanged
    bool answer_pings = true;
    bool answer_requests = true; // 514, 516, 518, 525, 527
    bool read_client = true;     // false: never read, so the client's sends pile up
    // Runs on the session's reader thread just before the handshake answer
    // goes out (tests hold the answer back with it).
    std::function<void()> before_answer;
};

struct ReceivedMessage {
    uint16_t type = 0;
    std::vector<uint8_t> payload;
    std::string text() const { return std::string(payload.begin(), payload.end()); }
};

class Session {
public:
    ~Session();
    // Sending to the client; false once the connection is gone.
    bool sendRaw(const void* data, size_t n);
    bool sendMessage(uint16_t type, const std::string& payload);
    bool sendMessage(const qbmp_sdk::QbmpMessage& m);
    bool sendFrame(int kind, const void* data, size_t n, uint64_t ts, const QbmpStreamMeta& meta,
                   uint32_t attr = 0xFFFFFFFFu);
    void close();

    // True once the handshake request arrived and its answer (when the
    // options give one) is on the wire, so whatever is sent after it reaches
    // the client behind the answer.
    bool waitForHandshake(int timeout_ms);
    qbmp_sdk::QbmpMessagePayloadHandshakeReq handshake();
    std::vector<ReceivedMessage> received();
    bool waitForMessage(uint16_t type, int timeout_ms, ReceivedMessage* out = nullptr, size_t nth = 1);
    size_t countOf(uint16_t type);
    // True once the client closed its side (or the socket failed).
    bool waitForPeerClose(int timeout_ms);
    bool peerClosed();

private:
    friend class StandinServer;
    Session(int fd, const ServerOptions& o, std::function<void(Session&)> on_established);
    void readLoop();
    void handle(const ReceivedMessage& m);

    int m_fd;
    ServerOptions m_opt;
    std::function<void(Session&)> m_on_established;
    std::mutex m_send_mutex;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_have_handshake = false; // request seen and its answer (if any) sent
    bool m_handshake_seen = false; // reader thread only
    bool m_peer_closed = false;
    std::atomic<bool> m_stop{false};
    qbmp_sdk::QbmpMessagePayloadHandshakeReq m_handshake;
    std::vector<ReceivedMessage> m_received;
    std::thread m_reader;
    std::thread m_streamer;
};

class StandinServer {
public:
    explicit StandinServer(ServerOptions o = ServerOptions());
    ~StandinServer();
    bool start(uint16_t port = 0);
    void stop();
    uint16_t port() const { return m_port; }
    std::string address(const std::string& mode = "live", const std::string& stream = "cam1",
                        const std::string& token = "secret") const;
    ServerOptions& options() { return m_opt; }
    // Runs on a thread of its own for every client once its handshake was
    // answered (the demo streams from here).
    void setOnEstablished(std::function<void(Session&)> fn) { m_on_established = std::move(fn); }

    std::shared_ptr<Session> waitForSession(int timeout_ms, size_t nth = 1);
    size_t sessionCount();

private:
    void acceptLoop();

    ServerOptions m_opt;
    std::function<void(Session&)> m_on_established;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::shared_ptr<Session>> m_sessions;
};

// ---- clip helpers for the demo program ----------------------------------
struct AccessUnit {
    std::vector<uint8_t> bytes; // Annex-B with start codes
    bool key = false;
};
// Splits an Annex-B H.264 or H.265 elementary stream into access units.
std::vector<AccessUnit> splitAnnexB(const std::vector<uint8_t>& stream, bool hevc);

} // namespace qbmptest
