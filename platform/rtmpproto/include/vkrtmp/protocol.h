// RTMP chunk streams over a ByteIo, for either side: the chunk reader that
// assembles messages, the chunk writer, and the protocol control messages
// (chunk size, acknowledgement window and acknowledgements, pings).
#pragma once

#include "vkrtmp/amf0.h"
#include "vkrtmp/io.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vkrtmp {

// Message types.
enum : uint8_t {
    kMsgSetChunkSize = 1,
    kMsgAbort = 2,
    kMsgAck = 3,
    kMsgUserControl = 4,
    kMsgWindowAckSize = 5,
    kMsgSetPeerBandwidth = 6,
    kMsgAudio = 8,
    kMsgVideo = 9,
    kMsgAmf3Data = 15,
    kMsgAmf3Command = 17,
    kMsgAmf0Data = 18,
    kMsgAmf0Command = 20,
};

// User control events.
enum : uint16_t {
    kUcStreamBegin = 0,
    kUcSetBufferLength = 3,
    kUcPingRequest = 6,
    kUcPingResponse = 7,
};

// Chunk stream ids this layer uses for its own messages.
constexpr uint32_t kCsidControl = 2;
constexpr uint32_t kCsidCommand = 3;
constexpr uint32_t kCsidStream = 8;

// Limits on what a peer may announce. A message longer than this is refused
// before anything is allocated (a 4K key frame stays far below it).
constexpr uint32_t kMaxMessageSize = 8 * 1024 * 1024;
// The largest chunk size RTMP allows.
constexpr uint32_t kMaxChunkSize = 0xFFFFFF;
// Chunk streams with a message in progress at one time.
constexpr size_t kMaxOpenChunkStreams = 64;
// Bytes held in unfinished messages, all chunk streams together: a peer
// that starts many large messages and finishes none cannot make the client
// hold 64 of the largest.
constexpr size_t kMaxUnfinishedBytes = 16 * 1024 * 1024;

struct Message {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;
    uint32_t csid = 0;
    std::vector<uint8_t> payload;
};

class Protocol {
public:
    explicit Protocol(ByteIo* io);
    ByteIo* io() const { return m_io; }

    // Reads the next whole message. Control messages are acted on (chunk
    // size, window, aborts, pings answered) and then returned as well.
    // 0 or an error code; a malformed stream is an error, never a crash.
    int recvMessage(Message* out);
    // 1 when read bytes wait in the buffer, else the transport's wait.
    int waitMessage(int ms);

    // Sends one message in chunks of the current out chunk size.
    int sendMessage(uint8_t type, uint32_t csid, uint32_t timestamp, uint32_t streamId,
                    const uint8_t* data, size_t size);
    int sendMessage(const Message& m);
    // The wire form without sending (for tests and for the writer itself).
    std::vector<uint8_t> chunkMessage(uint8_t type, uint32_t csid, uint32_t timestamp,
                                      uint32_t streamId, const uint8_t* data, size_t size) const;

    int sendCommand(uint32_t csid, uint32_t streamId, const std::vector<Amf0Value>& values);
    int sendSetChunkSize(uint32_t size);
    int sendWindowAckSize(uint32_t size);
    int sendSetPeerBandwidth(uint32_t size, uint8_t limitType);
    int sendAck(uint32_t sequence);
    int sendUserControl(uint16_t event, uint32_t a, int32_t b = -1);

    uint32_t inChunkSize() const { return m_inChunk; }
    uint32_t outChunkSize() const { return m_outChunk; }
    uint32_t peerWindow() const { return m_peerWindow; }
    int acksSent() const { return m_acksSent; }
    int pingsAnswered() const { return m_pingsAnswered; }

private:
    struct ChunkStream {
        bool haveHeader = false;
        bool extended = false;
        uint8_t type = 0;
        uint32_t length = 0;
        uint32_t timestamp = 0;
        uint32_t delta = 0;
        bool deltaBased = false;
        uint32_t streamId = 0;
        bool inProgress = false;
        std::vector<uint8_t> payload;
    };

    int need(size_t n);
    uint8_t byteAt(size_t i) const { return m_buf[m_pos + i]; }
    int readChunk(Message* out, bool* complete);
    int onControl(const Message& m);
    int maybeAck();

    ByteIo* m_io;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    std::map<uint32_t, ChunkStream> m_streams;
    size_t m_open = 0; // chunk streams with a message in progress
    size_t m_held = 0; // payload bytes of the messages in progress
    uint32_t m_inChunk = 128;
    uint32_t m_outChunk = 128;
    uint32_t m_peerWindow = 0;
    int64_t m_lastAcked = 0;
    int m_acksSent = 0;
    int m_pingsAnswered = 0;
};

// The command name, transaction id and the values after them, from an AMF0
// (or AMF3-wrapped AMF0) command message. kErrAmf0 when it is not one.
struct Command {
    std::string name;
    double transactionId = 0;
    std::vector<Amf0Value> args; // everything after the transaction id
};
int decodeCommand(const Message& m, Command* out);

} // namespace vkrtmp
