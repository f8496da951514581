/*
 * Packs and unpacks the media-server messages and finds message boundaries in a receive buffer.
 * The Pack functions run a codec twice through PackWith, first for the size and then to fill a
 * string of that size. Each codec walks its fields with a ByteCursor, so field order in the pack
 * and unpack branches has to match. On the receiving side ScanMessage delimits a message, whose
 * exact length the codecs other than the keep-alive reply then compare with the head.
 */
#include "ms_protocol.h"

#include <cstring>

namespace vkms {

int ByteCursor::put8(uint8_t v) {
  if (remaining() < 1) return -1;
  m_data[m_pos++] = v;
  return 0;
}

int ByteCursor::put16(uint16_t v) {
  if (remaining() < 2) return -1;
  m_data[m_pos++] = static_cast<uint8_t>(v);
  m_data[m_pos++] = static_cast<uint8_t>(v >> 8);
  return 0;
}

int ByteCursor::put32(uint32_t v) {
  if (remaining() < 4) return -1;
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) m_data[m_pos++] = static_cast<uint8_t>(v >> (8 * i));
  return 0;
}

int ByteCursor::put64(uint64_t v) {
  if (remaining() < 8) return -1;
  // The check above covers both halves, so neither put32 can fail and no half-written value is
  // left behind.
  put32(static_cast<uint32_t>(v));
  put32(static_cast<uint32_t>(v >> 32));
  return 0;
}

int ByteCursor::putBytes(const void* p, size_t n) {
  if (remaining() < n) return -1;
  // The pointer may be null when n is zero, as for a frame without payload, and memcpy must not be
  // given one.
  if (n) memcpy(m_data + m_pos, p, n);
  m_pos += n;
  return 0;
}

int ByteCursor::putString(const std::string& s) {
  // Prefix and text are checked together before the first write; otherwise a text that does not
  // fit would leave its length in the buffer.
  if (s.size() > 0xFFFF || remaining() < 2 + s.size()) return -1;
  put16(static_cast<uint16_t>(s.size()));
  return putBytes(s.data(), s.size());
}

int ByteCursor::get8(uint8_t* v) {
  if (remaining() < 1) return -1;
  *v = m_data[m_pos++];
  return 0;
}

int ByteCursor::get16(uint16_t* v) {
  if (remaining() < 2) return -1;
  *v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
  m_pos += 2;
  return 0;
}

int ByteCursor::get32(uint32_t* v) {
  if (remaining() < 4) return -1;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= static_cast<uint32_t>(m_data[m_pos + i]) << (8 * i);
  m_pos += 4;
  *v = r;
  return 0;
}

int ByteCursor::get64(uint64_t* v) {
  if (remaining() < 8) return -1;
  uint32_t lo = 0, hi = 0;
  // Eight bytes are known to be there, so the results of both reads need no check. The low half
  // comes first.
  get32(&lo);
  get32(&hi);
  *v = (static_cast<uint64_t>(hi) << 32) | lo;
  return 0;
}

int ByteCursor::getBytes(void* p, size_t n) {
  if (remaining() < n) return -1;
  if (n) memcpy(p, m_data + m_pos, n);
  m_pos += n;
  return 0;
}

int ByteCursor::peekStringLength(uint16_t* len) {
  if (remaining() < 2) return -1;
  *len = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
  return 0;
}

int ByteCursor::getString(std::string* s, size_t capacity) {
  uint16_t len = 0;
  if (peekStringLength(&len) < 0) return -1;
  // The subtraction cannot wrap, because the peek has just proved that two bytes remain.
  if (remaining() - 2 < len) return -2;
  // The capacity includes a terminator that is not on the wire: with kLimitStreamId at 20, an id
  // of 19 bytes passes and one of 20 gives -3.
  if (static_cast<size_t>(len) + 1 > capacity) return -3;
  // The cursor moves only after every check, so on failure it still stands at the length prefix.
  m_pos += 2;
  s->assign(reinterpret_cast<const char*>(m_data + m_pos), len);
  m_pos += len;
  return 0;
}

namespace {

// Head of a message being packed: the body length is the buffer size less 5.
int PutHead(ByteCursor& c, uint8_t type, size_t size) {
  // The lower bound comes first, since a size under 5 would wrap in the subtraction. A 31-byte
  // message announces a body of 26.
  if (size < kHeadSize || size - kHeadSize > 0xFFFFFFFFu) return -1;
  if (c.put8(type) < 0) return -1;
  return c.put32(static_cast<uint32_t>(size - kHeadSize));
}

// Head of a message being unpacked: its type, and a body length that matches
// the buffer.
int GetHead(ByteCursor& c, uint8_t type, size_t size) {
  uint8_t t = 0;
  uint32_t body = 0;
  if (c.get8(&t) < 0 || c.get32(&body) < 0) return -1;
  // The body is widened before the head is added, so with a 64-bit size_t a huge announced length
  // cannot wrap round to a matching size.
  if (t != type || static_cast<size_t>(body) + kHeadSize != size) return -1;
  return 0;
}

// A packed message has to fill its buffer exactly. With a larger buffer the head would announce
// more body than the fields supply.
int Done(const ByteCursor& c, size_t size) { return c.pos() == size ? 0 : -1; }

}  // namespace

int CodecOpenRequest(int mode, uint8_t* buf, size_t* size, OpenRequest* m) {
  if (!size || !m) return -1;
  switch (mode) {
    // The fixed 26 bytes are the head (5), five string prefixes (10), mode (1), address flag (4),
    // address (4) and port (2).
    case kModeSize:
      *size = 26 + m->user_id.size() + m->stream_id.size() + m->client_version.size() +
              m->protocol_version.size() + m->client_descriptor.size();
      return 0;
    case kModePack: {
      if (!buf) return -1;
      ByteCursor c(buf, *size);
      if (PutHead(c, kOpenRequest, *size) < 0 || c.putString(m->user_id) < 0 ||
          c.putString(m->stream_id) < 0 || c.putString(m->client_version) < 0 ||
          c.putString(m->protocol_version) < 0 || c.putString(m->client_descriptor) < 0 ||
          c.put8(m->mode) < 0 || c.put32(m->address_flag) < 0 || c.putBytes(m->ip, 4) < 0 ||
          c.put16(m->port) < 0)
        return -1;
      return Done(c, *size);
    }
    case kModeUnpack: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      int r = GetHead(c, kOpenRequest, *size);
      // The code is passed on unchanged, so a caller can tell a cut-off string (-2) from one over
      // its limit (-3). Fields read before the failure have already been stored in the message.
      if (r < 0) return r;
      if ((r = c.getString(&m->user_id, kLimitUserId)) < 0) return r;
      if ((r = c.getString(&m->stream_id, kLimitStreamId)) < 0) return r;
      if ((r = c.getString(&m->client_version, kLimitVersion)) < 0) return r;
      if ((r = c.getString(&m->protocol_version, kLimitVersion)) < 0) return r;
      if ((r = c.getString(&m->client_descriptor, kLimitVersion)) < 0) return r;
      if (c.get8(&m->mode) < 0 || c.get32(&m->address_flag) < 0 || c.getBytes(m->ip, 4) < 0 ||
          c.get16(&m->port) < 0)
        return -1;
      // Unpacking does not call Done, so body bytes after the port are accepted.
      return 0;
    }
    default:
      return -1;
  }
}

int CodecOpenReply(int mode, uint8_t* buf, size_t* size, OpenReply* m) {
  if (!size || !m) return -1;
  switch (mode) {
    // The fixed 12 bytes are head (5), result (4), kind (1) and text prefix (2).
    case kModeSize:
      *size = 12 + m->text.size();
      return 0;
    case kModePack: {
      if (!buf) return -1;
      ByteCursor c(buf, *size);
      if (PutHead(c, kOpenReply, *size) < 0 || c.put32(static_cast<uint32_t>(m->result)) < 0 ||
          c.put8(m->kind) < 0 || c.putString(m->text) < 0)
        return -1;
      return Done(c, *size);
    }
    case kModeUnpack: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      // The signed result travels as its 32-bit pattern: -1 is sent as four FF bytes and the cast
      // below restores it.
      uint32_t result = 0;
      if (GetHead(c, kOpenReply, *size) < 0 || c.get32(&result) < 0 || c.get8(&m->kind) < 0)
        return -1;
      m->result = static_cast<int32_t>(result);
      return c.getString(&m->text, kLimitReplyText);
    }
    default:
      return -1;
  }
}

int CodecKeepAlive(int mode, uint8_t* buf, size_t* size, KeepAlive* m) {
  if (!size || !m) return -1;
  switch (mode) {
    // The fixed 8 bytes are head (5), flag (1) and text prefix (2).
    case kModeSize:
      *size = 8 + m->text.size();
      return 0;
    case kModePack: {
      if (!buf) return -1;
      ByteCursor c(buf, *size);
      if (PutHead(c, kKeepAlive, *size) < 0 || c.put8(m->flag) < 0 || c.putString(m->text) < 0)
        return -1;
      return Done(c, *size);
    }
    case kModeUnpack: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      if (GetHead(c, kKeepAlive, *size) < 0 || c.get8(&m->flag) < 0) return -1;
      return c.getString(&m->text, kLimitReceptionText);
    }
    default:
      return -1;
  }
}

int CodecKeepAliveReply(int mode, uint8_t* buf, size_t* size) {
  if (!size) return -1;
  switch (mode) {
    case kModeSize:
      *size = kHeadSize;
      return 0;
    case kModePack: {
      if (!buf) return -1;
      ByteCursor c(buf, *size);
      // This message is a bare head, so the size of 5 from the size mode gives a body length of
      // zero.
      return PutHead(c, kKeepAliveReply, *size);
    }
    case kModeUnpack: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      uint8_t t = 0;
      uint32_t body = 0;
      // No field is read: any body is accepted.
      if (c.get8(&t) < 0 || c.get32(&body) < 0 || t != kKeepAliveReply) return -1;
      return 0;
    }
    default:
      return -1;
  }
}

int CodecStreamHeader(int mode, uint8_t* buf, size_t* size, StreamHeaderMsg* m) {
  if (!size || !m) return -1;
  switch (mode) {
    // The fixed 7 bytes are the head and the header's 16-bit length.
    case kModeSize:
      *size = 7 + m->header.size();
      return 0;
    case kModePack: {
      if (!buf) return -1;
      ByteCursor c(buf, *size);
      if (PutHead(c, kStreamHeader, *size) < 0 || c.putString(m->header) < 0) return -1;
      return Done(c, *size);
    }
    // Peeking reports the announced length without checking that so many bytes follow; unpacking
    // makes that check in getString.
    case kModePeek: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      if (GetHead(c, kStreamHeader, *size) < 0) return -1;
      return c.peekStringLength(&m->length);
    }
    case kModeUnpack: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      if (GetHead(c, kStreamHeader, *size) < 0 || c.peekStringLength(&m->length) < 0) return -1;
      // The capacity is taken from the announced length itself, so the -3 limit cannot apply here
      // and only the bytes present bound the header.
      return c.getString(&m->header, static_cast<size_t>(m->length) + 1);
    }
    default:
      return -1;
  }
}

int CodecFrame(int mode, uint8_t type, uint8_t* buf, size_t* size, FrameMsg* m) {
  // Both frame types share one layout, so the caller names the type and a message of the other
  // type is refused when its head is read.
  if (!size || !m || (type != kKeyFrame && type != kFrame)) return -1;
  switch (mode) {
    // The fixed 17 bytes are head (5), sequence number (4) and timestamp (8). The payload has no
    // length field of its own.
    case kModeSize:
      *size = 17 + static_cast<size_t>(m->length);
      return 0;
    case kModePack: {
      if (!buf || (m->length && !m->payload)) return -1;
      ByteCursor c(buf, *size);
      if (PutHead(c, type, *size) < 0 || c.put32(m->seq) < 0 || c.put64(m->timestamp) < 0 ||
          c.putBytes(m->payload, m->length) < 0)
        return -1;
      return Done(c, *size);
    }
    case kModePeek:
    case kModeUnpack: {
      if (!buf) return -1;
      ByteCursor c(static_cast<const uint8_t*>(buf), *size);
      if (GetHead(c, type, *size) < 0 || c.get32(&m->seq) < 0 || c.get64(&m->timestamp) < 0)
        return -1;
      // Whatever follows the fixed fields is payload: a body of 112 bytes leaves 100 after the 12
      // for sequence number and timestamp.
      m->length = static_cast<uint32_t>(c.remaining());
      // Nothing is copied, so the payload pointer is valid only while the caller's buffer is kept
      // and unchanged. Peeking sets it to null.
      m->payload = mode == kModeUnpack ? buf + c.pos() : nullptr;
      return 0;
    }
    default:
      return -1;
  }
}

int ScanMessage(const uint8_t* buf, size_t fill, size_t body_limit, size_t capacity,
                size_t* msg_len) {
  if (fill < kHeadSize) return 0;
  uint32_t body = static_cast<uint32_t>(buf[1]) | (static_cast<uint32_t>(buf[2]) << 8) |
                  (static_cast<uint32_t>(buf[3]) << 16) | (static_cast<uint32_t>(buf[4]) << 24);
  // This comes before the wait for more bytes, so a message that can never fit fails as soon as
  // its head is in instead of stalling the connection. A capacity of 204800 allows a body of at
  // most 204795. The sum is 64-bit because a body near the 32-bit maximum would otherwise wrap.
  if (body > body_limit || static_cast<uint64_t>(body) + kHeadSize > capacity) return -1;
  size_t total = static_cast<size_t>(body) + kHeadSize;
  if (fill < total) return 0;
  *msg_len = total;
  return 1;
}

namespace {

// The codec is called with a null buffer for the size, then with the string's own storage. Both
// calls must see the same message, or the final length check fails and the result is empty.
template <typename F>
std::string PackWith(F codec) {
  size_t size = 0;
  if (codec(kModeSize, nullptr, &size) < 0) return std::string();
  std::string out(size, '\0');
  if (codec(kModePack, reinterpret_cast<uint8_t*>(&out[0]), &size) < 0) return std::string();
  return out;
}

}  // namespace

std::string PackOpenRequest(const OpenRequest& m) {
  // The codecs take a mutable message because unpacking writes to it, so a const argument is
  // copied first.
  OpenRequest copy = m;
  return PackWith([&](int mode, uint8_t* b, size_t* s) { return CodecOpenRequest(mode, b, s, &copy); });
}

std::string PackOpenReply(const OpenReply& m) {
  OpenReply copy = m;
  return PackWith([&](int mode, uint8_t* b, size_t* s) { return CodecOpenReply(mode, b, s, &copy); });
}

std::string PackKeepAlive(const KeepAlive& m) {
  KeepAlive copy = m;
  return PackWith([&](int mode, uint8_t* b, size_t* s) { return CodecKeepAlive(mode, b, s, &copy); });
}

std::string PackKeepAliveReply() {
  return PackWith([&](int mode, uint8_t* b, size_t* s) { return CodecKeepAliveReply(mode, b, s); });
}

std::string PackStreamHeader(const std::string& header) {
  StreamHeaderMsg m;
  m.header = header;
  return PackWith([&](int mode, uint8_t* b, size_t* s) { return CodecStreamHeader(mode, b, s, &m); });
}

std::string PackFrame(uint8_t type, uint32_t seq, uint64_t timestamp, const uint8_t* payload,
                      size_t length) {
  // Checked before the length is narrowed to 32 bits, and it leaves room for the 17 fixed bytes,
  // so the body length in the head cannot overflow.
  if (length > 0xFFFFFFFFu - 17) return std::string();
  FrameMsg m;
  m.seq = seq;
  m.timestamp = timestamp;
  // The payload is borrowed, not copied, until the pack pass writes it into the string.
  m.payload = payload;
  m.length = static_cast<uint32_t>(length);
  return PackWith([&](int mode, uint8_t* b, size_t* s) { return CodecFrame(mode, type, b, s, &m); });
}

}  // namespace vkms
