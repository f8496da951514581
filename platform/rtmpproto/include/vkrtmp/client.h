// The RTMP handshake for both sides, and the client's session steps: connect
// (with the "extprotocol" argument and its read-back), createStream, play,
// and the publish sequence.
#pragma once

#include "vkrtmp/protocol.h"

#include <string>

namespace vkrtmp {

constexpr size_t kHandshakeSize = 1536;

// Simple (digest-free) handshake: C0 C1 out, S0 S1 S2 in, C2 out.
int handshakeWithServer(ByteIo* io);
// The server's half: C0 C1 in, S0 S1 S2 out, C2 in.
int handshakeWithClient(ByteIo* io);

// The connect command's fixed properties.
constexpr const char* kFlashVer = "WIN 12,0,0,41";
// Our window acknowledgement size, sent after connect.
constexpr uint32_t kClientWindowAckSize = 2500000;
// Messages read while waiting for one answer before giving up, so a peer
// that talks without answering cannot hold a step forever.
constexpr int kMaxMessagesPerAnswer = 4096;

class Client {
public:
    explicit Client(ByteIo* io);
    Protocol& protocol() { return m_proto; }
    ByteIo* io() const { return m_proto.io(); }

    int handshake() { return handshakeWithServer(io()); }

    // The text sent as "extprotocol" in the connect command's arguments.
    void setExtProtocol(std::string text) { m_extprotocol = std::move(text); }
    // The server's "extprotocol" from the connect answer; empty when none.
    const std::string& serverExtProtocol() const { return m_serverExt; }

    int connectApp(const std::string& app, const std::string& tcUrl);
    int createStream(uint32_t* streamId);
    int play(const std::string& stream, uint32_t streamId);
    // releaseStream, FCPublish, createStream, then publish of type "live".
    int fmlePublish(const std::string& stream, uint32_t* streamId);

    // The connect command's payload (for tests).
    static std::vector<uint8_t> connectPayload(const std::string& app, const std::string& tcUrl,
                                               const std::string& extprotocol);

private:
    // Reads until "_result" or "_error" for the transaction arrives.
    int expectAnswer(double transactionId, Command* out);

    Protocol m_proto;
    std::string m_extprotocol;
    std::string m_serverExt;
    double m_nextTransaction = 2;
};

} // namespace vkrtmp
