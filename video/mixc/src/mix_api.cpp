// The flat interface: initialisation, the registry of connections, the
// check thread, and the request exports with their mode rules.
#include "mix_api.h"

#include "mix_connect.h"
#include "mix_log.h"
#include "mix_protocol.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mix {

using namespace protocol::qbmp;

namespace {

struct Library {
    std::mutex init_lock; // the initialised flag and the check thread record
    std::atomic<bool> initialised{false};
    std::atomic<bool> run{false};
    std::atomic<uint64_t> generation{0};
    std::thread check;
    // Held by the check thread while it waits for a closed connection's
    // threads, so lookups wait meanwhile.
    std::mutex registry_lock;
    std::map<QMIXC_HANDLE, std::shared_ptr<QmixcConnect>> registry;
    std::atomic<QmixcConnect*> joining{nullptr};
    // Handles are numbers never handed out twice within a run: a handle
    // whose connection was deleted can never name a newer one.
    std::atomic<uintptr_t> next_handle{1};
};

Library& lib()
{
    // Never destroyed: connection threads may outlive static destruction.
    static Library* l = new Library;
    return *l;
}

// The registry lock for an export. On a connection's read thread (inside a
// callback) the check thread may be holding the lock while it waits for this
// very thread to end; the call then gives up instead of waiting forever.
class RegistryLock {
public:
    RegistryLock() : m_locked(acquire()) {}
    ~RegistryLock()
    {
        if (m_locked)
            lib().registry_lock.unlock();
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool locked() const { return m_locked; }

private:
    static bool acquire()
    {
        Library& l = lib();
        QmixcConnect* self = currentReadThreadConnection();
        if (!self) {
            l.registry_lock.lock();
            return true;
        }
        while (!l.registry_lock.try_lock()) {
            if (l.joining.load() == self)
                return false;
            vkos::sleepMs(1);
        }
        return true;
    }
    bool m_locked;
};

// A found connection stays alive while the caller holds the pointer.
std::shared_ptr<QmixcConnect> find(QMIXC_HANDLE h)
{
    RegistryLock lock;
    if (!lock.locked())
        return nullptr;
    auto it = lib().registry.find(h);
    return it == lib().registry.end() ? nullptr : it->second;
}

std::shared_ptr<QmixcConnect> findForRequest(QMIXC_HANDLE h, const char* what)
{
    auto c = find(h);
    if (!c)
        MIXLOG(LOG_ERROR, "can not find handle=" MIX_H " when %s", MIX_HV(h), what);
    return c;
}

// Joins and forgets every connection whose work has stopped. Called with the
// registry locked.
void reapStopped(Library& l)
{
    for (auto it = l.registry.begin(); it != l.registry.end();) {
        QmixcConnect& c = *it->second;
        if (c.running()) {
            ++it;
            continue;
        }
        const uintptr_t hv = MIX_HV(it->first);
        const std::string stream = c.streamName();
        MIXLOG(LOG_INFO, "check thread begin delete (handle=" MIX_H ", stream=%s)", hv, stream.c_str());
        l.joining = &c;
        while (c.readState() != QmixcConnect::STATE_ENDED)
            vkos::sleepMs(tuning().join_poll_ms);
        MIXLOG(LOG_INFO, "handle=" MIX_H ", stream=%s join work cycle finished", hv, stream.c_str());
        while (c.writeState() != QmixcConnect::STATE_ENDED)
            vkos::sleepMs(tuning().join_poll_ms);
        MIXLOG(LOG_INFO, "handle=" MIX_H ", stream=%s join work write cycle finished", hv, stream.c_str());
        c.joinThreads();
        l.joining = nullptr;
        // Destroyed here, or when a call that found it returns.
        it = l.registry.erase(it);
        MIXLOG(LOG_INFO, "check thread end delete (handle=" MIX_H ", stream=%s)", hv, stream.c_str());
    }
}

void checkLoop(uint64_t generation)
{
    Library& l = lib();
    vkos::setCurrentThreadName("qmixc-check");
    MIXLOG(LOG_INFO, "bgin start check handle thread");
    while (l.run && l.generation == generation) {
        {
            std::lock_guard<std::mutex> g(l.registry_lock);
            reapStopped(l);
        }
        vkos::sleepMs(10);
    }
    MIXLOG(LOG_INFO, "gQmixcCheckHanleThreadRun is false, QmixcCheckHandle break.");
    MIXLOG(LOG_INFO, "check handle thread finished");
}

bool queueJson(QmixcConnect& c, uint16_t type, const std::string& json)
{
    return !json.empty() && c.queue(type, json);
}

} // namespace

size_t registrySizeForTest()
{
    RegistryLock lock;
    return lib().registry.size();
}

bool registryHoldsForTest(QMIXC_HANDLE h)
{
    return find(h) != nullptr;
}

} // namespace mix

using namespace mix;
using namespace mix::protocol::qbmp;

extern "C" {

void QMIXC_Init(void)
{
    MIXLOG(LOG_INFO, "libQmixc Init");
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.init_lock);
    if (l.initialised)
        return;
    l.run = true;
    const uint64_t generation = ++l.generation;
    try {
        l.check = std::thread(checkLoop, generation);
    } catch (...) {
        l.run = false;
        return;
    }
    l.initialised = true;
    MIXLOG(LOG_INFO, "libQmixc Init success");
}

void QMIXC_UnInit(void)
{
    MIXLOG(LOG_INFO, "libQmixc UnInit");
    Library& l = lib();
    std::thread check;
    {
        std::lock_guard<std::mutex> g(l.init_lock);
        if (!l.initialised)
            return;
        l.run = false;
        ++l.generation;
        l.initialised = false;
        check = std::move(l.check);
        MIXLOG(LOG_INFO, "libQmixc UnInit success");
    }
    // The check thread ends after its current pass. From inside a callback
    // it may be waiting for this very thread, so it is let go instead.
    if (check.joinable()) {
        if (currentReadThreadConnection()) {
            check.detach();
        } else {
            check.join();
            // Connections closed just before are not left with threads that
            // ended but were never joined.
            std::lock_guard<std::mutex> g(l.registry_lock);
            reapStopped(l);
        }
    }
}

const char* QMIXC_GetVersion(void)
{
    static const std::string version = std::string("libQmixc ") + buildId();
    return version.c_str();
}

void QMIXC_EnableLog(const char* directory, int32_t level, int32_t, int32_t to_file)
{
    logEnable(directory, level, to_file);
}

void QMIXC_RegisteCallback(QmixcEventCallback on_event, QmixcDataCallback on_data, QmixcCmdCallback on_cmd)
{
    callbacksRegister(on_event, on_data, on_cmd);
}

QMIXC_HANDLE QMIXC_Connect(const char* address, int32_t user)
{
    try {
        const std::string shown = addressForLog(address);
        MIXLOG(LOG_INFO, "QMIXC_Connect(%s)", shown.c_str());
        if (!address) {
            MIXLOG(LOG_ERROR, "QMIXC_Connect, invalid param");
            return nullptr;
        }
        Library& l = lib();
        if (!l.initialised) {
            MIXLOG(LOG_ERROR, "QMIXC_Connect, sdk not init");
            return nullptr;
        }
        QMIXC_HANDLE h = reinterpret_cast<QMIXC_HANDLE>(l.next_handle.fetch_add(1));
        auto c = std::make_shared<QmixcConnect>(h);
        if (!c->connect(address, user)) {
            MIXLOG(LOG_ERROR, "Connect(%s) failed", shown.c_str());
            return nullptr;
        }
        // Registered before its threads start: the handshake answer may be
        // dispatched before this call returns, and its callback may already
        // use the handle.
        {
            RegistryLock lock;
            if (!lock.locked()) {
                MIXLOG(LOG_ERROR, "Connect(%s) failed", shown.c_str());
                return nullptr;
            }
            l.registry[h] = c;
        }
        if (!c->startThreads()) {
            {
                RegistryLock lock;
                if (lock.locked())
                    l.registry.erase(h);
            }
            MIXLOG(LOG_ERROR, "Connect(%s) failed", shown.c_str());
            return nullptr;
        }
        return h;
    } catch (...) {
        return nullptr;
    }
}

void QMIXC_Close(QMIXC_HANDLE handle)
{
    if (!handle) {
        MIXLOG(LOG_ERROR, "QMIXC_Close, NULL == handle");
        return;
    }
    const uintptr_t hv = MIX_HV(handle);
    MIXLOG(LOG_INFO, "handle=" MIX_H ", caller close handle", hv);
    RegistryLock lock;
    if (!lock.locked())
        return;
    auto it = lib().registry.find(handle);
    if (it == lib().registry.end())
        return;
    MIXLOG(LOG_INFO, "QMIXC_Close(handle=" MIX_H ")", hv);
    it->second->stop();
    MIXLOG(LOG_ERROR, "QmixcConnect::CloseConnect(handle=" MIX_H ")", hv);
}

int32_t QMIXC_ReqIFrame(QMIXC_HANDLE handle)
{
    if (!handle)
        return -1;
    auto c = findForRequest(handle, "req i frame");
    if (!c || c->mode() != "live")
        return -1;
    return c->queue(MSG_IFRAME_REQ, nullptr, 0) ? 0 : -1;
}

int32_t QMIXC_SendQavFrame(QMIXC_HANDLE handle, const void* data, int32_t length)
{
    if (!handle || !data || length <= 0)
        return -1;
    auto c = findForRequest(handle, "send qav frame");
    if (!c || c->mode() == "live")
        return -1;
    return c->queue(MSG_FRAME, data, static_cast<size_t>(length)) ? 0 : -1;
}

int32_t QMIXC_SendTalkStart(QMIXC_HANDLE handle)
{
    if (!handle)
        return -1;
    auto c = findForRequest(handle, "send talk start");
    if (!c || c->mode() != "talk")
        return -1;
    QbmpMessageTalkStart m;
    return queueJson(*c, MSG_TALK_START, m.json()) ? 0 : -1;
}

int32_t QMIXC_SendTalkStop(QMIXC_HANDLE handle)
{
    if (!handle)
        return -1;
    auto c = findForRequest(handle, "send talk stop");
    if (!c || c->mode() != "talk")
        return -1;
    QbmpMessageTalkStop m;
    return queueJson(*c, MSG_TALK_STOP, m.json()) ? 0 : -1;
}

int32_t QMIXC_SetPlayBackSpeed(QMIXC_HANDLE handle, const char* speed)
{
    if (!handle || !speed)
        return -1;
    auto c = findForRequest(handle, "send playback speed");
    if (!c || c->mode() != "vod")
        return -1;
    QbmpMessagePayloadPlaybackSpeedReq m;
    m.speed = speed;
    return queueJson(*c, MSG_PLAYBACK_SPEED_REQ, m.json()) ? 0 : -1;
}

int32_t QMIXC_SetPlayBackStartPos(QMIXC_HANDLE handle, int32_t position)
{
    if (!handle)
        return -1;
    auto c = findForRequest(handle, "send playback start pos");
    if (!c || c->mode() != "vod")
        return -1;
    QbmpMessagePayloadPlaybackSkipReq m;
    m.start_pos = position;
    return queueJson(*c, MSG_PLAYBACK_SKIP_REQ, m.json()) ? 0 : -1;
}

int32_t QMIXC_SetPlayBackStartTime(QMIXC_HANDLE handle, uint32_t time_low, uint32_t time_high)
{
    if (!handle)
        return -1;
    auto c = findForRequest(handle, "send playback start time");
    if (!c || c->mode() != "vod")
        return -1;
    QbmpMessagePayloadPlaybackStartTimeReq m;
    m.start_time = (uint64_t(time_high) << 32) | time_low;
    return queueJson(*c, MSG_PLAYBACK_START_TIME_REQ, m.json()) ? 0 : -1;
}

} // extern "C"
