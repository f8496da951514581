// Stand-in server of the older QBMP variant for Qmixc's tests: the QBMP
// stand-in's sessions (loopback, every received message recorded) set up as
// an older server answers (a bare {"result":0} to the handshake, nothing to
// heartbeats or requests), plus the older messages built with cJSON and the
// ways a broken server misbehaves.
#pragma once

#include "qbmpserver/standin_server.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mixctest {

using qbmptest::ReceivedMessage;
using qbmptest::Session;

// {"key":value} and {"key":"text"} as cJSON prints them.
std::string jsonInt(const char* key, long long value);
std::string jsonText(const char* key, const std::string& value);

class MixcServer {
public:
    MixcServer();
    bool start() { return m_server.start(0); }
    void stop() { m_server.stop(); }
    uint16_t port() const { return m_server.port(); }
    std::string address(const std::string& mode = "live", const std::string& stream = "cam1",
                        const std::string& token = "secret") const;
    // The handshake answer's payload for the sessions accepted from now on
    // (empty text: no answer at all).
    void setHandshakeAnswer(const std::string& payload);
    std::shared_ptr<Session> waitForSession(int timeout_ms, size_t nth = 1)
    {
        return m_server.waitForSession(timeout_ms, nth);
    }
    size_t sessionCount() { return m_server.sessionCount(); }

private:
    qbmptest::StandinServer m_server;
};

// Older messages.
bool sendAnswer(Session& s, uint16_t type, int result);     // {"result":n}
bool sendEvent(Session& s, uint16_t type, int event);       // {"event":n}
bool sendPing(Session& s, int timeout);                     // 1025 {"timeout":n}
bool sendMetadata(Session& s, int duration);                // 257 {"duration":n}

// Misbehaviour.
bool sendHeaderOnly(Session& s, uint16_t type, uint32_t announced_length);
bool sendGarbage(Session& s, size_t n, uint32_t seed = 1);

} // namespace mixctest
