// Every active object of the facade is a thread object: a body that loops
// while `running` is set, stopped by clearing the flag (never joined).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace mvp {

// Milliseconds since an arbitrary start, wrapping at 2^32 like a tick count.
uint32_t GetTickMs();
int64_t NowSeconds();

class CBaseThread {
 public:
  CBaseThread();
  virtual ~CBaseThread();
  CBaseThread(const CBaseThread&) = delete;
  CBaseThread& operator=(const CBaseThread&) = delete;

  virtual void Run() = 0;
  // 0 started or already running, -1 the thread was not created.
  virtual int Start();
  // Clears `running`, notes the stop tick and returns it; never waits.
  virtual uint32_t Stop();

  bool IsAlive() const { return running.load() || inThread.load(); }
  bool IsRunning() const { return running.load() != 0; }
  bool InThread() const { return inThread.load() != 0; }
  // Polls every 1 ms, for at most max_ms, until the thread is not alive.
  bool WaitStopped(uint32_t max_ms = 5000) const;
  uint32_t StopTick() const { return m_stopTick.load(); }
  // Milliseconds since the stop tick, 0 while the thread is alive.
  uint32_t StoppedMs() const;

  static std::atomic<int> _nRef;

 protected:
  int m_nIndex = 0;
  uint32_t m_seconds = 0;
  std::recursive_mutex m_lock;
  std::atomic<uint32_t> m_threadId{0};
  std::atomic<int> running{0};
  std::atomic<int> inThread{0};
  std::atomic<uint32_t> m_stopTick{0};
  int64_t m_startTime = 0;

  // Test hook: makes the next Start fail as a failed thread creation would.
  friend struct BaseThreadTestAccess;
  static std::atomic<int> s_failNextStart;
};

struct BaseThreadTestAccess {
  static void FailNextStart() { CBaseThread::s_failNextStart = 1; }
};

}  // namespace mvp
