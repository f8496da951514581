#include "vkos/vkos.h"

#include <chrono>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vkos {

uint64_t currentThreadId()
{
    return static_cast<uint64_t>(::syscall(SYS_gettid));
}

void setCurrentThreadName(const char* name)
{
    char buf[16] = {};
    for (int i = 0; i < 15 && name && name[i]; ++i)
        buf[i] = name[i];
    pthread_setname_np(pthread_self(), buf);
}

void Event::set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manual)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void Event::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::isSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool Event::wait(int timeout_ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeout_ms < 0)
        m_cond.wait(lock, [this] { return m_set; });
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return m_set; }))
        return false;
    if (!m_manual)
        m_set = false;
    return true;
}

} // namespace vkos
