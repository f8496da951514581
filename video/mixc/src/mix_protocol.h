// The older QBMP variant Qmixc speaks: stream address, framing and the
// message payloads. Pure code: no sockets, threads or logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mix {
namespace protocol {
namespace qbmp {

enum MsgType : uint16_t {
    MSG_HANDSHAKE_REQ = 1,
    MSG_HANDSHAKE_RES = 2,
    MSG_METADATA = 257,
    MSG_FRAME = 258,
    MSG_USER_DATA = 259,
    MSG_PLAYBACK_SPEED_REQ = 513,
    MSG_PLAYBACK_SPEED_RES = 514,
    MSG_PLAYBACK_SKIP_REQ = 515,
    MSG_PLAYBACK_SKIP_RES = 516,
    MSG_PLAYBACK_START_TIME_REQ = 517,
    MSG_PLAYBACK_START_TIME_RES = 518,
    MSG_PLAYBACK_FILE_DURATION = 519,
    MSG_PLAYBACK_FILE_OVER = 520,
    MSG_IFRAME_REQ = 521,
    MSG_VOD_DOWN_READY = 522,
    MSG_VOD_DOWN_READY_ACK = 523,
    MSG_TALK_START = 524,
    MSG_TALK_START_RES = 525,
    MSG_TALK_STOP = 526,
    MSG_TALK_STOP_RES = 527,
    MSG_PLAYBACK_PROGRESS = 528,
    MSG_EVENT_FIRST = 769,
    MSG_EVENT_LAST = 783,
    MSG_HEARTBEAT_PING = 1025,
    MSG_HEARTBEAT_PONG = 1026
};

constexpr size_t kHeaderSize = 6;
// Longest payload a header may announce (exactly this much is accepted).
constexpr uint32_t kMaxPayload = 0x10000000u;
constexpr int kPingTimeout = 30;

// ---- stream address -------------------------------------------------------
struct Address {
    std::string scheme, host, mode, stream_name, token;
    int port = 0;
};

enum class AddressError { None, Null, NoScheme, NoHost, NoPort, NoMode, NoStreamName, EmptyToken };

// "scheme://host:port/mode/stream?token=T": parts cut in this order, no
// length limits; the port is read from its leading digits (0 when none).
AddressError parseAddress(const char* text, Address* out);
// The address as a log may show it: everything from "?token=" cut off.
std::string addressForLog(const char* text);

// ---- framing --------------------------------------------------------------
class QbmpMessageHeader {
public:
    QbmpMessageHeader() = default;
    QbmpMessageHeader(uint16_t t, uint32_t n) : type(t), length(n) {}
    void encode(uint8_t out[kHeaderSize]) const;
    void decode(const uint8_t in[kHeaderSize]);
    uint16_t type = 0;
    uint32_t length = 0;
};

// Header plus an owned payload; encode() gives the bytes on the wire.
class QbmpMessage {
public:
    QbmpMessage(uint16_t type, std::string payload)
        : m_header(type, static_cast<uint32_t>(payload.size())), m_payload(std::move(payload)) {}
    virtual ~QbmpMessage() = default;
    std::string encode() const;
    const QbmpMessageHeader& header() const { return m_header; }
    const std::string& payload() const { return m_payload; }

private:
    QbmpMessageHeader m_header;
    std::string m_payload;
};

// ---- payloads (JSON written compactly, keys in this order; keys read in
// any letter case; a missing key, or one of another JSON type, keeps the
// initial value). decode() gives false when the payload does not parse.
class QbmpMessagePayloadHandshakeReq {
public:
    virtual ~QbmpMessagePayloadHandshakeReq() = default;
    std::string json() const;
    std::string mode, stream_name, token;
    int role = 0; // set to 1 before the request is sent
};

class QbmpMessagePayloadRes {
public:
    virtual ~QbmpMessagePayloadRes() = default;
    bool decode(const uint8_t* p, uint32_t n);
    int result = -1;
};

class QbmpMessagePayloadPlaybackSpeedReq {
public:
    virtual ~QbmpMessagePayloadPlaybackSpeedReq() = default;
    std::string json() const;
    std::string speed;
};

class QbmpMessagePayloadPlaybackSkipReq {
public:
    virtual ~QbmpMessagePayloadPlaybackSkipReq() = default;
    std::string json() const;
    int start_pos = 0;
};

class QbmpMessagePayloadPlaybackStartTimeReq {
public:
    virtual ~QbmpMessagePayloadPlaybackStartTimeReq() = default;
    std::string json() const;
    uint64_t start_time = 0;
};

class QavMessagePayloadPlaybackFileDuration {
public:
    virtual ~QavMessagePayloadPlaybackFileDuration() = default;
    bool decode(const uint8_t* p, uint32_t n);
    int duration = -1;
};

class QbmpMessagePayloadPlaybackFileOver : public QavMessagePayloadPlaybackFileDuration {
};

class QavFrameMetaData {
public:
    virtual ~QavFrameMetaData() = default;
    bool decode(const uint8_t* p, uint32_t n);
    int duration = -1;
};

class QbmpMessagePayloadPlaybackProgressInfo {
public:
    virtual ~QbmpMessagePayloadPlaybackProgressInfo() = default;
    bool decode(const uint8_t* p, uint32_t n);
    uint64_t cur_date_time = 0;
    int duration = 0;
    int cur_time = 0;
};

class QbmpMessageVodDownReady {
public:
    virtual ~QbmpMessageVodDownReady() = default;
    bool decode(const uint8_t* p, uint32_t n);
    std::string describe;
};

class QbmpMessageTalkStart {
public:
    virtual ~QbmpMessageTalkStart() = default;
    std::string json() const;
    std::string info;
};

class QbmpMessageTalkStop : public QbmpMessageTalkStart {
};

class QbmpMessageEventNotify {
public:
    virtual ~QbmpMessageEventNotify() = default;
    bool decode(const uint8_t* p, uint32_t n);
    int event = -1;
};

class QbmpMessageHeartBeatPing {
public:
    virtual ~QbmpMessageHeartBeatPing() = default;
    std::string json() const;
    bool decode(const uint8_t* p, uint32_t n);
    int timeout = 0;
};

class QbmpMessageHeartBeatPong : public QbmpMessageHeartBeatPing {
};

} // namespace qbmp
} // namespace protocol
} // namespace mix
