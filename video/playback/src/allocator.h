// Tracked allocator for media buffers: every live block remembers where it
// was taken, so the engine's release can report and free what leaked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace QBSDKP {

class Allocator {
 public:
  static Allocator& Instance();
  void* Allocate(const char* file, int line, size_t size);
  void Free(void* block);
  // Leak report: frees and logs every block still recorded.
  void clear();
  size_t LiveBlocks();

 private:
  struct Record {
    std::string file;
    int line;
    uint64_t size;
  };
  std::mutex _lock;
  std::map<void*, Record> _blocks;
};

#define QBSDKP_ALLOC(size) ::QBSDKP::Allocator::Instance().Allocate(__FILE__, __LINE__, (size))
#define QBSDKP_FREE(p) ::QBSDKP::Allocator::Instance().Free(p)

}  // namespace QBSDKP
