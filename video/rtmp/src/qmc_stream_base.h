// The common base of the play and publish streams: one worker thread per
// handle that connects, runs the derived class's step in a loop and reports
// the connection events; the queue of messages other threads hand to the
// worker; the custom-data exchange ("onCustomData") both streams support.
#pragma once

#include "qmc/qmc.h"
#include "qmc_context.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Pointers in log lines as plain hex digits.
#define QMC_PTR(p) static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p))

namespace qmc {

enum StreamState { STATE_IDLE = 0, STATE_CONNECTING = 1, STATE_CONNECTED = 2, STATE_STOPPING = 3 };

// Custom-data messages waiting for the worker: past either bound a message
// is refused (not taken), so a worker held up in a callback or a write
// cannot make the queue grow without end. The largest message fits an
// empty queue.
constexpr size_t kCustomQueueMaxItems = 256;
constexpr size_t kCustomQueueMaxBytes = vkrtmp::kMaxMessageSize;

// Socket time-outs and buffer sizes of a connected session.
constexpr int64_t kSessionIoTimeoutUs = 30000000;
constexpr int kLargeSocketBuffer = 262144;
constexpr int kSmallSocketBuffer = 32768;

// The installed callbacks (never null; NULL installs do-nothing ones).
void SetCallbacks(QmcEventCallback eventProc, QmcDataCallback dataProc);
QmcEventCallback EventCallback();
QmcDataCallback DataCallback();

// Walks the properties of an AMF0 object or ECMA array that starts at data
// (its marker included). visit gets the name and the bytes from the value's
// marker on and returns the bytes the value took, or -1 to end the walk.
template <typename Visit>
void WalkAmf0Properties(const uint8_t* data, int len, Visit visit);

class RtmpStreamBase {
public:
    RtmpStreamBase(void* user, bool publish);
    virtual ~RtmpStreamBase();
    RtmpStreamBase(const RtmpStreamBase&) = delete;
    RtmpStreamBase& operator=(const RtmpStreamBase&) = delete;

    // The value callbacks pass as the handle (set before Start).
    void SetHandle(QMC_HANDLE handle) { m_handle = handle; }
    QMC_HANDLE handle() const { return m_handle; }

    virtual bool Start(const std::string& url, int queueSize);
    // Ends the worker (its network waits end through the handle's interrupt
    // within a wait slice) and closes the session; the last event has been
    // raised when this returns. Not from the worker itself: see
    // StopFromOwnThread.
    virtual void Stop();
    // True on this stream's worker thread, i.e. inside one of its callbacks.
    bool OnWorkerThread() const;
    // The stop asked from one of the stream's own callbacks: nobody can wait
    // for the calling thread there, so the worker is told to end and left to
    // do so, raising no further event or data; self (the last owner) is
    // kept until the worker ends, and the stream is destroyed on it.
    void StopFromOwnThread(std::shared_ptr<RtmpStreamBase> self);
    virtual int SendFrame(int type, const uint8_t* data, int len, uint32_t ts);

    void SetClosing() { m_closing.store(true); }
    int state() const { return m_state.load(); }
    void* user() const { return m_user; }

    int SendCustomData(const uint8_t* data, int len);
    // The "onCustomData" data message carrying len bytes.
    static std::vector<uint8_t> CustomDataMessage(const uint8_t* data, int len);

    // Received data messages (public so tests and fuzzers reach the
    // conversions without a connection).
    virtual bool _OnDataMessage(const uint8_t* data, int len, uint32_t ts);
    virtual bool _OnMetaData(const uint8_t* data, int len, uint32_t ts);
    virtual bool _OnCustomData(const uint8_t* data, int len, uint32_t ts);

protected:
    struct QueueItem {
        int type;
        uint32_t ts;
        std::vector<uint8_t> data;
    };

    // One step of the session loop on the worker; false ends the session,
    // endText gets the text of the final event.
    virtual bool RunOnce(std::string* endText) = 0;
    virtual void SetSocketBuffers();

    // The answer SendFrame gives before any writer runs: by the state, and
    // for custom data. false when the frame is the writers' to take.
    bool SendDecided(int type, const uint8_t* data, int len, int* result);
    bool FlushQueue();
    void RaiseEvent(int code, const char* text);
    void RaiseData(int type, const void* data, int len, uint32_t ts1, uint32_t ts2);
    Context* session() const { return m_session.get(); }

    std::atomic<bool> m_running{false};
    std::atomic<int> m_state{STATE_IDLE};
    int m_transaction = 0;

private:
    void Worker();
    void RunSession();
    bool Connect();
    void CloseOnce();

    std::atomic<bool> m_closing{false};
    // Set when the handle was closed from its own callback: no callback of
    // the stream runs after that close has returned.
    std::atomic<bool> m_silenced{false};
    QMC_HANDLE m_handle = nullptr;
    void* const m_user;
    const bool m_publish;
    std::shared_ptr<InterruptFlag> m_interrupt = std::make_shared<InterruptFlag>();
    std::unique_ptr<Context> m_session; // worker's own; otherwise only under the close lock
    std::mutex m_threadLock; // the thread object and the kept owner
    std::thread m_thread;
    std::atomic<std::thread::id> m_workerId{};
    std::shared_ptr<RtmpStreamBase> m_self;
    std::string m_url;
    std::string m_serverExt;

    std::mutex m_queueLock;
    std::vector<QueueItem> m_queue;
    size_t m_queueBytes = 0;
    bool m_queueFullLogged = false;

    std::mutex m_closeLock;
    bool m_closed = false;
};

template <typename Visit>
void WalkAmf0Properties(const uint8_t* data, int len, Visit visit)
{
    if (!data || len < 1)
        return;
    int pos = 1;
    // An ECMA array is an object with a 32-bit count in front (not trusted).
    if (data[0] == 0x08)
        pos += 4;
    while (len - pos >= 2) {
        const int nameLen = (data[pos] << 8) | data[pos + 1];
        if (nameLen > len - pos - 2)
            return;
        const std::string name(reinterpret_cast<const char*>(data + pos + 2), static_cast<size_t>(nameLen));
        pos += 2 + nameLen;
        const int used = visit(name, data + pos, len - pos);
        if (used < 0 || used > len - pos)
            return;
        pos += used;
    }
}

} // namespace qmc
