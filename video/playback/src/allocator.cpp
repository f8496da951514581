/*
 * Hands out malloc memory and keeps a map from each live pointer to the file, line and size it was
 * requested with. Free releases only pointers found in that map, and clear empties the map while
 * logging what it held; one mutex guards it throughout.
 */
#include "allocator.h"

#include <cstdio>
#include <cstdlib>

#include "log.h"

namespace QBSDKP {

Allocator& Allocator::Instance() {
  static Allocator a;
  return a;
}

void* Allocator::Allocate(const char* file, int line, size_t size) {
  // A zero-byte request still takes one byte, so a null result can only mean failure; the record
  // keeps size 0.
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  std::lock_guard<std::mutex> g(_lock);
  _blocks[p] = Record{file ? file : "", line, static_cast<uint64_t>(size)};
  return p;
}

void Allocator::Free(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> g(_lock);
  auto it = _blocks.find(block);
  if (it == _blocks.end()) return;
  std::free(block);
  _blocks.erase(it);
}

void Allocator::clear() {
  Log(kDebug, "QBSDKP::Allocator::clear");
  std::lock_guard<std::mutex> g(_lock);
  for (auto it = _blocks.begin(); it != _blocks.end();) {
    std::free(it->first);
    char buf[2048];
    std::snprintf(buf, sizeof buf, "memory is not freed. file: %s line: %d size: %d",
                  it->second.file.c_str(), it->second.line, static_cast<int>(it->second.size));
    LogText(kError, buf);
    it = _blocks.erase(it);
  }
}

size_t Allocator::LiveBlocks() {
  std::lock_guard<std::mutex> g(_lock);
  return _blocks.size();
}

}  // namespace QBSDKP
