// The Weld wire format: a 14-byte big-endian header (type, length, pts, dts)
// before every payload, and the connect request and response payloads.
#pragma once

#include "weld_log.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace weld {

constexpr size_t kHeaderSize = 14;
constexpr uint16_t kTypeConnectRequest = 0x0001;
constexpr uint16_t kTypeCommand = 0x0C01;
constexpr uint16_t kTypeMetadata = 0x0DF0;
constexpr int kMetadataSize = 40;
// A length above this ends the stream: no payload of a Weld peer comes
// near it, and the client would otherwise allocate what any header says.
constexpr uint32_t kMaxPayload = 16u * 1024 * 1024;

// Error codes of the stream's socket routines and decoders.
enum Code : int32_t {
    kOk = 0,
    kPeerClosed = 1010,
    kTimedOut = 1014,
    kShortPayload = 1016,
    kZeroRead = 1017,
    kBufferShort = 1025,
    kTooLong = 1030,   // a length past kMaxPayload
    kStopped = 1031,   // the stream is ending
    kSendFailed = 1032 // a send that moved nothing or failed
};

struct Header {
    uint16_t type = 0;
    uint32_t length = 0;
    uint32_t pts = 0;
    uint32_t dts = 0;
};

void EncodeHeader(const Header &h, uint8_t out[kHeaderSize]);
Header DecodeHeader(const uint8_t in[kHeaderSize]);

bool IsDataType(uint32_t type);     // the data types, metadata included
bool IsServerEvent(uint32_t type);  // 0x0E04 to 0x0E07
bool IsSendable(uint32_t type);     // command or data

// Owns an encoded payload.
class WeldBuffer : public WeldNonCopyAble {
public:
    WeldBuffer() = default;
    ~WeldBuffer() { delete[] data; }
    uint8_t *data = nullptr;
    uint32_t size = 0;
};

class WeldMessage : public WeldNonCopyAble {
public:
    WeldMessage(uint16_t type, uint32_t length, uint32_t pts, uint32_t dts)
        : type(type), length(length), pts(pts), dts(dts) {}
    virtual ~WeldMessage() = default;
    // A newly allocated payload the caller owns, and its length.
    virtual int encode(uint8_t **out, uint32_t *size) = 0;
    virtual int decode(const uint8_t *data, uint32_t size) = 0;

    uint16_t type;
    uint32_t length;
    uint32_t pts;
    uint32_t dts;
};

class WeldConnectReqMessage : public WeldMessage {
public:
    WeldConnectReqMessage() : WeldMessage(kTypeConnectRequest, 0, 0, 0) {}
    // Fills the lengths (and the header's length) from the texts; false when
    // a text does not fit its 16-bit length.
    bool set(uint8_t mode, uint8_t role, const std::string &stream, const std::string &token);
    int encode(uint8_t **out, uint32_t *size) override;
    int decode(const uint8_t *data, uint32_t size) override;

    uint8_t mode = 0;
    uint8_t role = 0;
    uint16_t nameLength = 0;
    std::string streamName;
    uint16_t tokenLength = 0;
    std::string token;
};

class WeldConnectResMessage : public WeldMessage {
public:
    WeldConnectResMessage() : WeldMessage(0, 4, 0, 0) {}
    int encode(uint8_t **out, uint32_t *size) override;
    int decode(const uint8_t *data, uint32_t size) override;

    uint32_t result = 0xFFFFFFFFu;
};

// A command or data message; the payload travels as the caller gave it.
class WeldDataMessage : public WeldMessage {
public:
    WeldDataMessage(uint16_t type, uint32_t pts, uint32_t dts, std::vector<uint8_t> bytes)
        : WeldMessage(type, uint32_t(bytes.size()), pts, dts), payload(std::move(bytes)) {}
    int encode(uint8_t **, uint32_t *) override { return 0; }
    int decode(const uint8_t *, uint32_t) override { return 0; }

    std::vector<uint8_t> payload;
};

// 1 "vod", 2 "talk", 3 "live"; 0 for any other word.
uint8_t ModeCode(const std::string &mode);

} // namespace weld
