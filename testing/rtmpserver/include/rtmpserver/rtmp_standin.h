// Stand-in RTMP server for tests and the demo: listens on 127.0.0.1, does
// the server's handshake, answers connect (with or without "extprotocol",
// or refuses it, or stays silent, or with any bytes given), createStream, releaseStream, FCPublish,
// play and publish, records everything the client sends, and sends any
// message, FLV tag or raw bytes on request (garbage, cut messages), or
// closes the connection.
#pragma once

#include "vkrtmp/protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rtmptest {

enum class ConnectAnswer { Accept, Refuse, Silent };

struct ServerOptions {
    ConnectAnswer connect = ConnectAnswer::Accept;
    // Put into the connect answer's properties; empty: no "extprotocol".
    std::string extprotocol = "qms1.0";
    // Sent before the connect answer when not 0.
    uint32_t windowAckSize = 0;
    uint32_t chunkSize = 0;
    bool answerCommands = true;
    // When not empty: the AMF0 body sent as the connect answer instead of
    // the usual one (a hostile or broken server's answer).
    std::vector<uint8_t> connectAnswerBody;
};

struct Received {
    vkrtmp::Message msg;
    bool isCommand = false;
    vkrtmp::Command cmd;
};

class FdIo;

class Session {
public:
    ~Session();

    // Sending to the client; false once the connection is gone.
    bool sendMessage(uint8_t type, uint32_t csid, uint32_t ts, uint32_t streamId, const std::vector<uint8_t>& body);
    // An FLV tag body as audio (8), video (9) or data (18) on the play stream.
    bool sendTag(uint8_t type, uint32_t ts, const std::vector<uint8_t>& body);
    bool sendCommand(uint32_t csid, uint32_t streamId, const std::vector<vkrtmp::Amf0Value>& values);
    bool sendData(const std::vector<vkrtmp::Amf0Value>& values);
    bool sendPing(uint32_t timestamp);
    bool sendSetChunkSize(uint32_t size);
    bool sendRaw(const std::vector<uint8_t>& bytes);
    void close();

    std::vector<Received> received();
    // Waits for the nth message (1-based) that matches.
    bool waitFor(const std::function<bool(const Received&)>& match, int timeout_ms, Received* out = nullptr,
                 size_t nth = 1);
    bool waitForCommand(const std::string& name, int timeout_ms, Received* out = nullptr);
    bool waitForPong(uint32_t timestamp, int timeout_ms);
    bool waitPlaying(int timeout_ms);
    bool waitPublishing(int timeout_ms);
    bool waitForPeerClose(int timeout_ms);
    uint32_t streamId() const { return m_streamId; }

private:
    friend class StandinServer;
    Session(int fd, const ServerOptions& o);
    void run();
    void handle(const Received& r);
    bool waitState(const std::function<bool()>& cond, int timeout_ms);

    ServerOptions m_opt;
    std::unique_ptr<FdIo> m_io;
    std::unique_ptr<vkrtmp::Protocol> m_proto;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Received> m_received;
    bool m_playing = false;
    bool m_publishing = false;
    bool m_closed = false;
    uint32_t m_streamId = 1;
    std::thread m_thread;
};

class StandinServer {
public:
    explicit StandinServer(ServerOptions o = {});
    ~StandinServer();
    // Listens on 127.0.0.1 (port 0: a free one).
    bool start(uint16_t port = 0);
    uint16_t port() const { return m_port; }
    void setOptions(const ServerOptions& o);
    // The next client connection (nullptr when none came in time).
    std::shared_ptr<Session> waitForSession(int timeout_ms);
    // Called on the accepting thread for each new session (the demo streams).
    void onSession(std::function<void(std::shared_ptr<Session>)> cb) { m_onSession = std::move(cb); }
    void stop();

private:
    void acceptLoop();

    ServerOptions m_opt;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::shared_ptr<Session>> m_pending;
    std::vector<std::shared_ptr<Session>> m_all;
    std::function<void(std::shared_ptr<Session>)> m_onSession;
};

} // namespace rtmptest
