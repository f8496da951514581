#pragma once

// A stand-in Weld stream server for tests, on 127.0.0.1 with a free port.
// Each connection gets a thread that reads the connect request, answers it as
// scripted (result, response type, an over-long announced length, no answer
// until released) and then records every whole message the client sends.
// Tests send messages or raw bytes (garbage, huge lengths) to a connection,
// stop reading from it, or close it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vktest {

class WeldServer {
public:
    struct Options {
        uint32_t result = 0;            // 0 accepts
        uint16_t responseType = 0x0002; // any type is taken as the response
        uint32_t announcedLength = 4;   // the response header's length field
        bool holdResponse = false;      // answer only after releaseResponses()
        bool answer = true;             // false: read the request, never answer
    };
    struct Message {
        uint16_t type = 0;
        uint32_t pts = 0;
        uint32_t dts = 0;
        std::string payload;
    };
    struct Request {
        uint32_t announcedLength = 0;
        uint8_t mode = 0;
        uint8_t role = 0;
        std::string name;
        std::string token;
        std::string raw; // header and payload as received
    };

    WeldServer();
    ~WeldServer();

    bool start();
    void stop();
    uint16_t port() const { return m_port; }

    void setOptions(const Options &options);
    void releaseResponses();

    // Waits (bounded) for conditions; all true when met.
    bool waitConnections(size_t n, int timeoutMs);
    bool waitMessages(size_t connection, size_t n, int timeoutMs);
    bool waitClientClosed(size_t connection, int timeoutMs);

    size_t connectionCount() const;
    Request request(size_t connection) const;
    std::vector<Message> messages(size_t connection) const;
    // Every byte after the handshake, also a message cut short.
    std::string receivedBytes(size_t connection) const;

    bool send(size_t connection, uint16_t type, const std::string &payload, uint32_t pts = 0, uint32_t dts = 0);
    bool sendRaw(size_t connection, const std::string &bytes);
    void setReading(size_t connection, bool reading);
    void closeConnection(size_t connection);

    static std::string header(uint16_t type, uint32_t length, uint32_t pts, uint32_t dts);

private:
    struct Conn;
    void acceptLoop();
    void serve(Conn *c);

    int m_listen = -1;
    uint16_t m_port = 0;
    bool m_running = false;
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Options m_options;
    bool m_released = false;
    std::vector<std::unique_ptr<Conn>> m_conns;
};

} // namespace vktest
