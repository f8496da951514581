// The stream descriptor handed to connect: '2', four hexadecimal port digits
// (the port less one), entries of a flags byte and an IPv4 address (2 + 8
// hexadecimal digits each), ':', the stream id, and an optional ":rest".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkms {

struct Candidate {
  std::string address;  // dotted IPv4
  uint8_t flags = 0;
};

struct Descriptor {
  uint16_t port = 0;
  std::vector<Candidate> candidates;
  std::string stream_id;
};

// 0 with *out filled, -1 when the text is not a valid descriptor.
int ParseDescriptor(const char* text, Descriptor* out);

}  // namespace vkms
