// Stream descriptors as connect receives them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ms_descriptor.h"

// Parses a NUL-terminated copy of the input, so a zero byte inside it ends the descriptor early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vkms::Descriptor d;
  vkms::ParseDescriptor(text.c_str(), &d);
  return 0;
}
