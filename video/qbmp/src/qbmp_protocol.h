// QBMP wire protocol: stream address, message framing, the message classes
// with their payloads, and the conversion between the stream information
// record and the Qav frame items. Pure code: no sockets, threads or logs.
#pragma once

#include "qbmp_sdk/qav_frame.h"
#include "qbmp_sdk/qbmp_sdk.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct cJSON;

namespace qbmp_sdk {

// ---- message types ------------------------------------------------------
enum QbmpMsgType : uint16_t {
    QBMP_MSG_HANDSHAKE_REQ = 1,
    QBMP_MSG_HANDSHAKE_RES = 2,
    QBMP_MSG_RESERVED_257 = 257,
    QBMP_MSG_FRAME = 258,
    QBMP_MSG_CRYPT_PASSWD_1 = 259,
    QBMP_MSG_CUSTOM_DATA = 260,
    QBMP_MSG_USER_DATA_261 = 261,
    QBMP_MSG_CRYPT_PASSWD_2 = 262,
    QBMP_MSG_CRYPT_PASSWD_3 = 263,
    QBMP_MSG_PLAYBACK_SPEED_REQ = 513,
    QBMP_MSG_PLAYBACK_SPEED_RES = 514,
    QBMP_MSG_PLAYBACK_SKIP_REQ = 515,
    QBMP_MSG_PLAYBACK_SKIP_RES = 516,
    QBMP_MSG_PLAYBACK_START_TIME_REQ = 517,
    QBMP_MSG_PLAYBACK_START_TIME_RES = 518,
    QBMP_MSG_PLAYBACK_FILE_DURATION = 519,
    QBMP_MSG_PLAYBACK_FILE_OVER = 520,
    QBMP_MSG_IFRAME_REQ = 521,
    QBMP_MSG_VOD_DOWN_READY = 522,
    QBMP_MSG_VOD_DOWN_READY_ACK = 523,
    QBMP_MSG_TALK_START = 524,
    QBMP_MSG_TALK_START_RES = 525,
    QBMP_MSG_TALK_STOP = 526,
    QBMP_MSG_TALK_STOP_RES = 527,
    QBMP_MSG_PLAYBACK_PROGRESS = 528,
    QBMP_MSG_LIVE_STREAM_TYPE_CHANGE = 529,
    QBMP_MSG_EVENT_FIRST = 769,
    QBMP_MSG_EVENT_LAST = 784,
    QBMP_MSG_EVENT_CONN_LIMIT = 785,
    QBMP_MSG_HEARTBEAT_PING = 1025,
    QBMP_MSG_HEARTBEAT_PONG = 1026
};

constexpr size_t kQbmpHeaderSize = 6;
constexpr uint32_t kQbmpHeartbeatTimeout = 20000;
// Fixed text fields: a text is at most one byte shorter than its field.
constexpr size_t kFieldMode = 8;
constexpr size_t kFieldStreamName = 128;
constexpr size_t kFieldToken = 512;
constexpr size_t kFieldPublicKey = 512;
constexpr size_t kFieldEncryptMethod = 64;
constexpr size_t kFieldSpeed = 8;
constexpr size_t kFieldDescribe = 64;
constexpr size_t kFieldUserData = 512;

// ---- stream address -----------------------------------------------------
struct QbmpAddress {
    std::string protocol, host, mode, stream_name, token;
    int port = 0;
};

enum class AddressError { None, Null, NoProtocol, NoHost, NoPort, NoMode, NoStreamName, NoToken };

// "proto://host:port/mode/stream?token=T". host_limit is 63 for connect and
// 15 for the duplicate check. Parts longer than their limits are refused.
AddressError parseQbmpAddress(const char* text, size_t host_limit, QbmpAddress* out);
// The address as it may appear in a log: everything from "?token=" cut off.
std::string addressForLog(const char* text);

// ---- framing ------------------------------------------------------------
struct QbmpMsgView {
    uint16_t type = 0;
    const uint8_t* payload = nullptr;
    uint32_t payload_len = 0;
    size_t total = 0; // header + payload
};

// 1 a whole message at buf (filled into *out), 0 more bytes are needed, -1
// the declared length can never fit into max_message bytes (malformed).
int qbmpNextMessage(const uint8_t* buf, size_t len, size_t max_message, QbmpMsgView* out);

// ---- encoded message ----------------------------------------------------
struct QbmpSendMsg {
    uint8_t header[128] = {};
    uint32_t header_len = 0;
    std::vector<uint8_t> owned;       // JSON text or copied user data
    const uint8_t* payload = nullptr; // owned.data(), or a frame's caller bytes
    uint32_t payload_len = 0;
    int m_frame_type = 0;             // Qav type for frame messages, else 0
    size_t size() const { return size_t(header_len) + payload_len; }
};

// ---- message classes ----------------------------------------------------
// Encode: 0 or -1. Decode: 0 or -1 (a JSON payload that does not parse).
class QbmpMessage {
public:
    explicit QbmpMessage(uint16_t type) : m_type(type) {}
    virtual ~QbmpMessage() = default;
    virtual int encode(QbmpSendMsg* out) const;
    virtual int decode(const uint8_t* payload, uint32_t len);
    uint16_t type() const { return m_type; }

protected:
    int encodeJson(QbmpSendMsg* out, cJSON* object) const; // takes the object
    int encodeBytes(QbmpSendMsg* out, const uint8_t* data, uint32_t len) const;
    uint16_t m_type;
};

// Parsed JSON object of a payload; null for an empty payload (reads as all
// keys missing). Gives false when the payload does not parse.
bool qbmpParseJson(const uint8_t* payload, uint32_t len, cJSON** out);
int qbmpJsonInt(const cJSON* obj, const char* key);
std::string qbmpJsonText(const cJSON* obj, const char* key, size_t field);

class QbmpMessagePayloadHandshakeReq : public QbmpMessage {
public:
    QbmpMessagePayloadHandshakeReq() : QbmpMessage(QBMP_MSG_HANDSHAKE_REQ) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    std::string mode, stream_name, token, public_key, encrypt_method;
    int role = 0;
};

class QbmpMessagePayloadRes : public QbmpMessage {
public:
    explicit QbmpMessagePayloadRes(uint16_t type = QBMP_MSG_HANDSHAKE_RES) : QbmpMessage(type) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    int result = 0;
    std::string public_key;      // cut to 511 characters
    bool public_key_too_long = false;
};

class QbmpMessagePayloadPlaybackSpeedReq : public QbmpMessage {
public:
    QbmpMessagePayloadPlaybackSpeedReq() : QbmpMessage(QBMP_MSG_PLAYBACK_SPEED_REQ) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    std::string speed;
};

// One integer member; serves 515, 519, 520, 529 and the event notices.
class QbmpMessageIntPayload : public QbmpMessage {
public:
    QbmpMessageIntPayload(uint16_t type, const char* key) : QbmpMessage(type), m_key(key) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    int value = 0;

private:
    const char* m_key;
};

class QbmpMessagePayloadPlaybackSkipReq : public QbmpMessageIntPayload {
public:
    QbmpMessagePayloadPlaybackSkipReq() : QbmpMessageIntPayload(QBMP_MSG_PLAYBACK_SKIP_REQ, "start_pos") {}
};
class QbmpMessagePayloadPlaybackFileDuration : public QbmpMessageIntPayload {
public:
    QbmpMessagePayloadPlaybackFileDuration() : QbmpMessageIntPayload(QBMP_MSG_PLAYBACK_FILE_DURATION, "duration") {}
};
class QbmpMessagePayloadPlaybackFileOver : public QbmpMessageIntPayload {
public:
    QbmpMessagePayloadPlaybackFileOver() : QbmpMessageIntPayload(QBMP_MSG_PLAYBACK_FILE_OVER, "duration") {}
};
class QbmpMessagePayloadLiveStreamTypeChange : public QbmpMessageIntPayload {
public:
    QbmpMessagePayloadLiveStreamTypeChange() : QbmpMessageIntPayload(QBMP_MSG_LIVE_STREAM_TYPE_CHANGE, "stream_type") {}
};
class QbmpMessageEventNotify : public QbmpMessageIntPayload {
public:
    explicit QbmpMessageEventNotify(uint16_t type = QBMP_MSG_EVENT_FIRST) : QbmpMessageIntPayload(type, "event") {}
};
class QbmpMessageHeartBeatPing : public QbmpMessageIntPayload {
public:
    explicit QbmpMessageHeartBeatPing(uint16_t type = QBMP_MSG_HEARTBEAT_PING) : QbmpMessageIntPayload(type, "timeout") { value = kQbmpHeartbeatTimeout; }
};
class QbmpMessageHeartBeatPong : public QbmpMessageHeartBeatPing {
public:
    QbmpMessageHeartBeatPong() : QbmpMessageHeartBeatPing(QBMP_MSG_HEARTBEAT_PONG) {}
};

class QbmpMessagePayloadPlaybackStartTimeReq : public QbmpMessage {
public:
    QbmpMessagePayloadPlaybackStartTimeReq() : QbmpMessage(QBMP_MSG_PLAYBACK_START_TIME_REQ) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    uint64_t start_time = 0;
};

class QbmpMessagePayloadPlaybackProgressInfo : public QbmpMessage {
public:
    QbmpMessagePayloadPlaybackProgressInfo() : QbmpMessage(QBMP_MSG_PLAYBACK_PROGRESS) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    uint64_t cur_date_time = 0;
    int duration = 0;
    int cur_time = 0;
};

// One text member of a 64-byte field: 522 "describe", 524 and 526 "info".
class QbmpMessageTextPayload : public QbmpMessage {
public:
    QbmpMessageTextPayload(uint16_t type, const char* key) : QbmpMessage(type), m_key(key) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    std::string text;

private:
    const char* m_key;
};
class QbmpMessageVodDownReady : public QbmpMessageTextPayload {
public:
    QbmpMessageVodDownReady() : QbmpMessageTextPayload(QBMP_MSG_VOD_DOWN_READY, "describe") {}
};
class QbmpMessageTalkStart : public QbmpMessageTextPayload {
public:
    QbmpMessageTalkStart() : QbmpMessageTextPayload(QBMP_MSG_TALK_START, "info") {}
};
class QbmpMessageTalkStop : public QbmpMessageTextPayload {
public:
    QbmpMessageTalkStop() : QbmpMessageTextPayload(QBMP_MSG_TALK_STOP, "info") {}
};

// Opaque bytes (259 to 263). Sent data is bounded to 512 bytes; received
// data is handed on with its real length.
class QbmpUserData : public QbmpMessage {
public:
    explicit QbmpUserData(uint16_t type) : QbmpMessage(type) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Frame message 258: the caller's data kind and bytes plus the connection's
// stream information make a Qav frame.
class QbmpFrameData : public QbmpMessage {
public:
    QbmpFrameData() : QbmpMessage(QBMP_MSG_FRAME) {}
    int encode(QbmpSendMsg* out) const override;
    int decode(const uint8_t* p, uint32_t n) override;
    // sending
    int kind = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint64_t timestamp = 0;
    uint32_t attribute = 0xFFFFFFFFu;
    uint32_t encrypt_value = 0;
    QbmpStreamMeta meta{};
    // receiving
    QavFrameInfo frame{};
    QavEncodeInfo enc{};
};

// The class for a received type, or null for an unknown type.
std::unique_ptr<QbmpMessage> qbmpMessageFor(uint16_t type);

// ---- stream information <-> Qav items -----------------------------------
int qavTypeForKind(int kind);  // -1 for a kind that has no Qav type
int kindForQavType(uint32_t qav_type);
void metaToEncodeInfo(const QbmpStreamMeta& meta, int qav_type, QavEncodeInfo* enc);
QbmpStreamMeta metaFromEncodeInfo(const QavEncodeInfo& enc);
bool metaDiffers(const QbmpStreamMeta& a, const QbmpStreamMeta& b);
int speedCode(const std::string& text);

} // namespace qbmp_sdk
