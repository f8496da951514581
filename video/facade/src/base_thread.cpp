#include "base_thread.h"

#include "vkos/vkos_console.h"

#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace mvp {

std::atomic<int> CBaseThread::_nRef{0};
std::atomic<int> CBaseThread::s_failNextStart{0};

uint32_t GetTickMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

int64_t NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

CBaseThread::CBaseThread() {
  m_nIndex = ++_nRef;
  vkos_console_printf(1, "CBaseThread::_nRef=%d\n", m_nIndex);
}

CBaseThread::~CBaseThread() {
  int n = --_nRef;
  vkos_console_printf(1, "~CBaseThread::_nRef=%d\n", n);
}

int CBaseThread::Start() {
  if (running.load()) return 0;
  m_startTime = NowSeconds();
  running = 1;
  inThread = 1;
  bool ok = true;
  if (s_failNextStart.exchange(0)) {
    ok = false;
  } else {
    try {
      std::thread t([this] {
        m_threadId = static_cast<uint32_t>(syscall(SYS_gettid));
        Run();
        // Last touch of the object: the owner may destroy it once this is clear.
        inThread = 0;
      });
      t.detach();
    } catch (const std::system_error&) {
      ok = false;
    }
  }
  if (!ok) {
    running = 0;
    inThread = 0;
    // A thread that never ran counts as stopped now, so its owner can report
    // it and clean it up on the usual schedule.
    m_stopTick = GetTickMs();
    return -1;
  }
  vkos_console_printf(1, "m_nIndex=%d, Thread:0x%x running...\n", m_nIndex, m_threadId.load());
  return 0;
}

uint32_t CBaseThread::Stop() {
  running = 0;
  uint32_t t = GetTickMs();
  m_stopTick = t;
  return t;
}

bool CBaseThread::WaitStopped(uint32_t max_ms) const {
  uint32_t start = GetTickMs();
  while (IsAlive()) {
    if (GetTickMs() - start >= max_ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

uint32_t CBaseThread::StoppedMs() const {
  if (IsAlive()) return 0;
  return GetTickMs() - m_stopTick.load();
}

}  // namespace mvp
