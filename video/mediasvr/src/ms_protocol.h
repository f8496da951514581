// Media-server wire format: a 5-byte head (type, 32-bit body length) and the
// body's fields back to back, all little-endian. One codec routine per
// message type serves both ends, so the stand-in server speaks it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vkms {

enum MessageType : uint8_t {
  kOpenRequest = 101,
  kOpenReply = 102,
  kKeepAlive = 103,
  kKeepAliveReply = 104,
  kStreamHeader = 107,
  kKeyFrame = 108,
  kFrame = 109,
};

constexpr size_t kHeadSize = 5;
constexpr size_t kCandidateBufferSize = 204800;
constexpr size_t kDataBufferSize = 512000;
constexpr size_t kSendBufferSize = 10240;
// A stream header body above this is ignored (a header of at most 2046 bytes).
constexpr size_t kMaxStreamHeaderBody = 2048;
constexpr size_t kMaxFramePayload = 512000;

// Receiver limits, each counting one byte for a terminator.
constexpr size_t kLimitUserId = 64;
constexpr size_t kLimitStreamId = 20;
constexpr size_t kLimitVersion = 128;
constexpr size_t kLimitReplyText = 2048;
constexpr size_t kLimitReceptionText = 2048;

constexpr const char* kProtocolVersion = "2017111601";

// Codec modes.
enum CodecMode { kModeSize = 0, kModePack = 1, kModeUnpack = 2, kModePeek = 4 };

// Reads and writes little-endian fields over a caller buffer; every call
// fails with a negative value, moving nothing, when too few bytes remain.
class ByteCursor {
 public:
  ByteCursor(uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  ByteCursor(const uint8_t* data, size_t size) : m_data(const_cast<uint8_t*>(data)), m_size(size) {}
  size_t pos() const { return m_pos; }
  size_t remaining() const { return m_size - m_pos; }

  int put8(uint8_t v);
  int put16(uint16_t v);
  int put32(uint32_t v);
  int put64(uint64_t v);
  int putBytes(const void* p, size_t n);
  // A 16-bit length and the bytes; longer than 65535 bytes fails.
  int putString(const std::string& s);

  int get8(uint8_t* v);
  int get16(uint16_t* v);
  int get32(uint32_t* v);
  int get64(uint64_t* v);
  int getBytes(void* p, size_t n);
  // -2 when fewer bytes remain than announced, -3 when the text and its
  // terminator would not fit into `capacity`.
  int getString(std::string* s, size_t capacity);
  // The announced length of the next string without moving.
  int peekStringLength(uint16_t* len);

 private:
  uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

struct OpenRequest {
  std::string user_id;
  std::string stream_id;
  std::string client_version;
  std::string protocol_version;
  std::string client_descriptor;
  uint8_t mode = 1;
  uint32_t address_flag = 0;
  uint8_t ip[4] = {0, 0, 0, 0};  // octets in dotted order
  uint16_t port = 0;
};

struct OpenReply {
  int32_t result = 0;
  uint8_t kind = 0;
  std::string text;
};

struct KeepAlive {
  uint8_t flag = 0;
  std::string text;
};

struct StreamHeaderMsg {
  std::string header;  // codec byte, then the parameter sets
  uint16_t length = 0;  // mode 4: the announced header length
};

// Key frame or frame. Unpacking points `payload` into the message.
struct FrameMsg {
  uint32_t seq = 0;
  uint64_t timestamp = 0;  // ms in bits 0-55, frame rate in bits 56-63
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
};

// Each routine: mode 0 sets *size to the packed size; mode 1 packs into
// `buf` of exactly *size bytes; mode 2 unpacks the whole message in `buf` of
// *size bytes; mode 4 (header and frames) reads only the variable part's
// length. 0 on success, negative when the buffer is short or a limit broken.
int CodecOpenRequest(int mode, uint8_t* buf, size_t* size, OpenRequest* m);
int CodecOpenReply(int mode, uint8_t* buf, size_t* size, OpenReply* m);
int CodecKeepAlive(int mode, uint8_t* buf, size_t* size, KeepAlive* m);
int CodecKeepAliveReply(int mode, uint8_t* buf, size_t* size);
int CodecStreamHeader(int mode, uint8_t* buf, size_t* size, StreamHeaderMsg* m);
// `type` is kKeyFrame or kFrame.
int CodecFrame(int mode, uint8_t type, uint8_t* buf, size_t* size, FrameMsg* m);

// Framing of a receive buffer holding `fill` bytes: 1 with *msg_len set when
// a whole message is at the start, 0 when more bytes are needed, -1 when the
// body length breaks `body_limit` or the message could never fit into a
// buffer of `capacity` bytes.
int ScanMessage(const uint8_t* buf, size_t fill, size_t body_limit, size_t capacity,
                size_t* msg_len);

// Packs a message into a string (mode 0 then 1); empty on failure.
std::string PackOpenRequest(const OpenRequest& m);
std::string PackOpenReply(const OpenReply& m);
std::string PackKeepAlive(const KeepAlive& m);
std::string PackKeepAliveReply();
std::string PackStreamHeader(const std::string& header);
std::string PackFrame(uint8_t type, uint32_t seq, uint64_t timestamp, const uint8_t* payload,
                      size_t length);

}  // namespace vkms
