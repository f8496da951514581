// Cloud-stream descriptions come from the server and cameras.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "p2p_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string dev, token, qbmp;
  std::vector<mvp::P2pNode> nodes;
  mvp::parse_p2p_info(text.c_str(), dev, token, nodes, qbmp);
  return 0;
}
