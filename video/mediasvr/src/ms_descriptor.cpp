/*
 * Turns the descriptor text into a port, a candidate list and a stream id, reading the hexadecimal
 * part with ReadHex and HexDigit. Length, leading digit and id are checked before any field is
 * decoded. The result is built in a local and moved to the caller last, so a failure leaves the
 * caller's object untouched.
 */
#include "ms_descriptor.h"

#include <cstdio>
#include <cstring>

namespace vkms {

namespace {

constexpr size_t kMinLength = 20;
constexpr size_t kMaxLength = 250;
constexpr size_t kMinStreamId = 5;
constexpr size_t kMaxStreamId = 19;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hexadecimal digits; false on any other character.
bool ReadHex(const char* p, int n, uint32_t* v) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0) return false;
    r = (r << 4) | static_cast<uint32_t>(d);
  }
  *v = r;
  return true;
}

}  // namespace

int ParseDescriptor(const char* text, Descriptor* out) {
  if (!text || !out) return -1;
  // The scan stops at 251 characters, so an overlong text is refused without being read to its
  // end.
  const size_t len = strnlen(text, kMaxLength + 1);
  if (len < kMinLength || len > kMaxLength) return -1;
  if (text[0] != '2') return -1;
  const char* colon = strchr(text + 1, ':');
  if (!colon) return -1;
  const size_t head = static_cast<size_t>(colon - (text + 1));
  if (head < 4) return -1;
  std::string id(colon + 1);
  if (id.size() < kMinStreamId) return -1;
  size_t cut = id.find(':');
  if (cut != std::string::npos) id.resize(cut);
  if (id.size() < kMinStreamId || id.size() > kMaxStreamId) return -1;

  uint32_t port = 0;
  // The field holds the port less one: FFFF would name port 65536.
  if (!ReadHex(text + 1, 4, &port) || port >= 0xFFFF) return -1;
  Descriptor d;
  d.port = static_cast<uint16_t>(port + 1);
  d.stream_id = id;
  const char* p = text + 5;
  while (colon - p >= 10) {
    uint32_t flags = 0, addr = 0;
    // The address has its first octet in the low byte: "0100007F" becomes 127.0.0.1.
    if (!ReadHex(p, 2, &flags) || !ReadHex(p + 2, 8, &addr)) return -1;
    char dotted[16];
    snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", addr & 0xFF, (addr >> 8) & 0xFF,
             (addr >> 16) & 0xFF, (addr >> 24) & 0xFF);
    d.candidates.push_back(Candidate{dotted, static_cast<uint8_t>(flags)});
    p += 10;
  }
  // At least one full entry is required; a tail under ten digits is not read.
  if (d.candidates.empty()) return -1;
  *out = std::move(d);
  return 0;
}

}  // namespace vkms
