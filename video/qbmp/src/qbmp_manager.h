// Owner of every connection: serialises the interface calls that take a
// handle and deletes finished connections on a thread of its own.
#pragma once

#include "qbmp_connection.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace qbmp_sdk {

class QbmpManager : public QbmpThread {
public:
    static QbmpManager& instance();

    int init(int max_frame_queue);
    int uninit();
    bool started();
    void run() override;

    QBMP_HANDLE connect(int role, const char* address, const char* key, const char* method, void* user);
    int checkConnect(const char* address);
    // Runs fn on a listed connection under the list lock; false for an
    // unknown handle or one whose connection has ended and gone (fn not run).
    bool withConnection(QBMP_HANDLE h, const std::function<void(QbmpEndpoint&)>& fn);
    void close(QBMP_HANDLE h);
    size_t count();
    void wake();

private:
    QbmpManager() = default;
    void reapFinished();

    std::mutex m_interface_lock;
    std::mutex m_number_lock;
    int m_next_number = 100;
    // Handles are numbers never given out twice in a run, not object
    // addresses: a connection that ended on its own is freed at once, and a
    // later one could get its address while a caller still holds the old
    // handle.
    uintptr_t m_next_handle = 1;
    std::mutex m_list_lock;
    std::vector<QbmpEndpoint*> m_list;
    std::mutex m_stop_lock;
    std::condition_variable m_stop_cond;
    bool m_stop = false;
    bool m_reap = false;
    bool m_started = false;
    int m_max_frame_queue = 0;
};

} // namespace qbmp_sdk
