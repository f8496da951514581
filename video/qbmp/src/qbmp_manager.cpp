/*
 * Owns the list of connections from a successful connect until their deletion, and runs a thread
 * that deletes those whose worker has ended. Callers hold opaque handles that withConnection looks
 * up under m_list_lock. Closing only asks a connection to end; its worker then wakes the manager
 * thread, which takes it off the list and deletes it. uninit stops that thread before it empties
 * the list itself, so the two do not compete for the same connection.
 */
#include "qbmp_manager.h"

#include "qbmp_logger.h"
#include "vkos/vkos.h"

#include <algorithm>

namespace qbmp_sdk {

static const int kManagerNumber = 1;

QbmpManager& QbmpManager::instance()
{
    // Never destroyed: a host may still call from its own exit path.
    static QbmpManager* m = new QbmpManager;
    return *m;
}

// A repeated call while started returns 0 and keeps the queue limit of the first one. After a
// failed thread start m_started stays false, so init can be tried again.
int QbmpManager::init(int max_frame_queue)
{
    std::lock_guard<std::mutex> g(m_interface_lock);
    if (m_started)
        return 0;
    m_max_frame_queue = max_frame_queue;
    {
        std::lock_guard<std::mutex> s(m_stop_lock);
        // An earlier uninit leaves the flag true, and run would then leave its loop at once.
        m_stop = false;
    }
    if (startThread() != 0) {
        QLOG(QBMP_LOG_ERROR, kManagerNumber, "qbmp core init create thread error");
        return -9;
    }
    m_started = true;
    return 0;
}

bool QbmpManager::started()
{
    std::lock_guard<std::mutex> g(m_interface_lock);
    return m_started;
}

int QbmpManager::uninit()
{
    std::lock_guard<std::mutex> g(m_interface_lock);
    if (m_started) {
        {
            std::lock_guard<std::mutex> s(m_stop_lock);
            m_stop = true;
        }
        m_stop_cond.notify_all();
        join();
        m_started = false;
    }
    std::vector<QbmpEndpoint*> all;
    {
        std::lock_guard<std::mutex> l(m_list_lock);
        all.swap(m_list);
    }
    // All are asked to close before the first is joined, so their shutdowns overlap instead of
    // adding up.
    for (QbmpEndpoint* c : all)
        c->requestClose();
    // Joined outside every lock, so a callback that runs meanwhile may still
    // call the interface. A connection whose worker is this very thread (the
    // call came from one of its callbacks) frees itself when it ends.
    for (QbmpEndpoint* c : all) {
        if (c->threadId() == std::this_thread::get_id())
            c->setDeleteOnExit();
        else
            delete c;
    }
    return 0;
}

void QbmpManager::run()
{
    vkos::setCurrentThreadName("qbmp-manager");
    QLOG(QBMP_LOG_INFO, kManagerNumber, "qbmp core(%p) thread id:%lu", static_cast<void*>(this),
         static_cast<unsigned long>(vkos::currentThreadId()));
    std::unique_lock<std::mutex> s(m_stop_lock);
    while (!m_stop) {
        // Cleared before the pass, not after it: a worker that ends while reapFinished runs sets
        // it again, and the wait below then returns immediately.
        m_reap = false;
        // Deleting joins workers, and wake() needs this lock, so it must not be held during the
        // pass.
        s.unlock();
        reapFinished();
        s.lock();
        // Workers wake the manager when they end; the period is a fallback.
        m_stop_cond.wait_for(s, std::chrono::milliseconds(1000), [this] { return m_stop || m_reap; });
    }
}

void QbmpManager::wake()
{
    {
        // Setting the flag under the lock keeps the wake from falling between the waiter's check
        // and its sleep.
        std::lock_guard<std::mutex> s(m_stop_lock);
        m_reap = true;
    }
    m_stop_cond.notify_all();
}

void qbmpWorkerFinished()
{
    QbmpManager::instance().wake();
}

void QbmpManager::reapFinished()
{
    std::vector<QbmpEndpoint*> done;
    {
        std::lock_guard<std::mutex> l(m_list_lock);
        // Running connections move to the front in their old order. With A finished, B running and
        // C finished, the list becomes B, A, C; A and C are then cut off and deleted after the
        // lock is released.
        auto it = std::stable_partition(m_list.begin(), m_list.end(), [](QbmpEndpoint* c) { return !c->finished(); });
        done.assign(it, m_list.end());
        m_list.erase(it, m_list.end());
    }
    for (QbmpEndpoint* c : done)
        delete c; // joins the worker, which has left its loop
}

QBMP_HANDLE QbmpManager::connect(int role, const char* address, const char* key, const char* method, void* user)
{
    if (!address) {
        QLOG(QBMP_LOG_ERROR, kManagerNumber, "url is empty.");
        return nullptr;
    }
    int number;
    uintptr_t handle;
    {
        std::lock_guard<std::mutex> g(m_number_lock);
        number = m_next_number++;
        // The handle is a counter value and not the object's address, so a handle kept after its
        // connection is gone matches no newer one. Failed attempts use up a number too.
        handle = m_next_handle++;
    }
    if (!started()) {
        QLOG(QBMP_LOG_ERROR, number, "Connect url(%s) failed, ret:%d.", addressForLog(address).c_str(), -7);
        return nullptr;
    }
    auto* c = new (std::nothrow) QbmpEndpoint(number, reinterpret_cast<QBMP_HANDLE>(handle));
    if (!c)
        return nullptr;
    int max_queue;
    {
        std::lock_guard<std::mutex> g(m_interface_lock);
        max_queue = m_max_frame_queue;
    }
    const int r = c->connect(role, address, key, method, user, max_queue);
    if (r != 0) {
        // Not yet in the list, so no lookup or reaping pass can reach it and it can be deleted
        // directly.
        delete c;
        QLOG(QBMP_LOG_ERROR, number, "Connect url(%s) failed, ret:%d.", addressForLog(address).c_str(), r);
        return nullptr;
    }
    QLOG(QBMP_LOG_DEBUG, number, "connnect success url(%s) conn handle(%p)", addressForLog(address).c_str(),
         static_cast<void*>(c->handle()));
    std::lock_guard<std::mutex> l(m_list_lock);
    m_list.push_back(c);
    return c->handle();
}

// Returns 1 for a listed connection with the same target, 0 for none and -1 for an address that
// does not parse. The role is not compared, and a connection whose worker has ended still counts
// until it is reaped.
int QbmpManager::checkConnect(const char* address)
{
    QbmpAddress a;
    const AddressError e = parseQbmpAddress(address, 15, &a);
    if (e != AddressError::None) {
        QLOG(QBMP_LOG_ERROR, kManagerNumber, "connect %s failed, bad address.", addressForLog(address).c_str());
        return -1;
    }
    std::lock_guard<std::mutex> l(m_list_lock);
    for (QbmpEndpoint* c : m_list) {
        const QbmpAddress& b = c->address();
        if (a.protocol == b.protocol && a.mode == b.mode && a.host == b.host && a.stream_name == b.stream_name
            && a.port == b.port) {
            QLOG(QBMP_LOG_INFO, kManagerNumber, "Connect already, endpoint(%s).", addressForLog(address).c_str());
            return 1;
        }
    }
    return 0;
}

bool QbmpManager::withConnection(QBMP_HANDLE h, const std::function<void(QbmpEndpoint&)>& fn)
{
    if (!h)
        return false;
    // Held while fn runs, which keeps the connection alive, since reaping and uninit must take it
    // off the list under this lock before deleting it. fn must therefore not call count, close or
    // anything else that locks the list.
    std::lock_guard<std::mutex> l(m_list_lock);
    // The handle is only compared, never dereferenced, so an outdated one just yields false.
    auto it = std::find_if(m_list.begin(), m_list.end(), [h](QbmpEndpoint* c) { return c->handle() == h; });
    if (it == m_list.end())
        return false;
    fn(**it);
    return true;
}

void QbmpManager::close(QBMP_HANDLE h)
{
    // An unknown or null handle is silently ignored.
    withConnection(h, [](QbmpEndpoint& c) { c.requestClose(); });
}

size_t QbmpManager::count()
{
    std::lock_guard<std::mutex> l(m_list_lock);
    return m_list.size();
}

} // namespace qbmp_sdk
