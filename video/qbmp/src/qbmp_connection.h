// One QBMP connection: the socket side (QbmpConnection: receive, send
// queues, heartbeat, time-outs) and the endpoint (QbmpEndpoint: message
// handling and notifications). Served by a worker thread of its own.
#pragma once

#include "qbmp_protocol.h"
#include "qbmp_sendqueue.h"
#include "vkos/vkos.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qbmp_sdk {

using QbmpMutex = std::mutex;

// Tells the manager that a worker ended, so it deletes the connection now.
void qbmpWorkerFinished();

class QbmpThread {
public:
    virtual ~QbmpThread();
    int startThread();
    void join();
    void detach();
    std::thread::id threadId() const { return m_id; }
    virtual void run() = 0;

protected:
    std::thread m_thread;
    std::thread::id m_id;
};

// Results of connect().
enum {
    QBMP_ERR_ADDRESS = -1,
    QBMP_ERR_BUFFER = -2,
    QBMP_ERR_UNKNOWN_CONN = -1,
    QBMP_ERR_SOCKET = -7,
    QBMP_ERR_ENCODE = -8,
    QBMP_ERR_THREAD = -9,
    QBMP_ERR_NEED_IFRAME = -11,
    QBMP_ERR_NOT_USABLE = -12
};

class QbmpConnection : public QbmpThread {
public:
    explicit QbmpConnection(int number);
    ~QbmpConnection() override;

    void run() override;
    virtual void close() = 0;
    virtual void takeOverCloseRequest() = 0;
    virtual int onRead(size_t n) = 0;

    int number() const { return m_number; }
    bool finished() const { return m_finished.load(); }
    bool usable() const { return m_usable.load(); }
    const QbmpAddress& address() const { return m_addr; }
    int role() const { return m_role; }

    // Admission from the interface (caller's thread, send lock inside).
    void addControl(const QbmpSendMsg& msg);
    int addFrame(const QbmpSendMsg& msg, bool apply_live_rule);
    bool needIFrame() const { return m_need_i_frame.load(); }
    void clearNeedIFrame() { m_need_i_frame = false; }
    bool isLive() const { return m_addr.mode == "live"; }

    // Ends the worker's wait at once (new work queued, close, callbacks).
    void wake() { m_waker.wake(); }

    // For tests: queue sizes under the send lock.
    size_t frameQueueCapacity();
    int frameQueueFrames();
    // For tests: waits the worker began with reading paused. Once one has
    // begun, the last receive before the pause is fully taken in.
    uint64_t pausedWaits() const { return m_paused_waits.load(); }

protected:
    int sendPass();
    int waitTimeout();
    void receive();
    int controlStep(bool* error);
    int frameStep(bool* error);
    long sendPiece(const uint8_t* p, size_t len, bool* error);
    size_t sendFromQueue(SendBufferManager& q, size_t limit, bool* error);
    virtual bool receivePaused() { return false; }
    virtual void betweenPasses() {}
    virtual void afterLoop() {}

    int m_number;
    int m_fd = -1;
    void* m_user = nullptr;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_usable{false};
    std::atomic<bool> m_need_i_frame{true};
    std::atomic<bool> m_delete_on_exit{false};
    std::atomic<uint64_t> m_paused_waits{0};
    bool m_handshake_ok = false;
    QbmpAddress m_addr;
    int m_role = -1;
    vkos::Waker m_waker;
    QbmpMutex m_send_lock;
    SendBufferManager m_frame_q;
    SendBufferManager m_control_q;
    bool m_control_partly = false;
    bool m_more_to_send = false; // the pass ended with data left and sending allowed
    bool m_send_allowed = true;
    int64_t m_now = 0, m_created = 0, m_blocked = 0, m_last_recv = 0, m_last_send = 0;
    int64_t m_last_ping = 0, m_last_status = 0;
    int m_ping_period_ms = 6000;
    std::unique_ptr<uint8_t[]> m_recv;
    size_t m_recv_cap = 0;
    size_t m_recv_held = 0;
};

class QbmpEndpoint : public QbmpConnection {
public:
    QbmpEndpoint(int number, QBMP_HANDLE handle);
    ~QbmpEndpoint() override;

    // What callers and callbacks know this connection by.
    QBMP_HANDLE handle() const { return m_handle; }

    int connect(int role, const char* address, const char* public_key, const char* method, void* user,
                int max_frame_queue);
    void close() override;
    void takeOverCloseRequest() override;
    int onRead(size_t n) override;

    void requestClose();
    void registerCallbacks(QbmpEventCallback e, QbmpCmdCallback c, QbmpDataCallback d);
    void setMeta(const QbmpStreamMeta& m);
    QbmpStreamMeta meta();
    void startNotice();
    // Notifications held for the registration (tests look at it).
    size_t heldCount();
    // Deletes itself when the worker ends (its owner gave it up from the
    // worker's own thread, where it cannot be joined).
    void setDeleteOnExit() { m_delete_on_exit = true; }

private:
    struct Held {
        int what; // 0 event, 1 command, 2 data
        int code;
        int a[6];
        std::vector<uint8_t> bytes;
        uint32_t ts_low, ts_high;
        int attr;
        bool has_meta;
        QbmpStreamMeta meta;
    };
    int handleAnswer(const QbmpMsgView& v);
    int handleMessage(const QbmpMsgView& v);
    void reply(uint16_t type);
    void queueControl(QbmpMessage& m);
    void notifyEvent(int code, int value);
    void notifyCmd(int code, int a1, int a2, int a3, int a4, int a5, int a6);
    void notifyData(int kind, const uint8_t* data, uint32_t len, uint64_t ts, int attr,
                    const QbmpStreamMeta* meta);
    void deliver(Held& h);
    void deliverHeld();
    bool receivePaused() override;
    void betweenPasses() override;
    void afterLoop() override;
    bool takeHeld(std::deque<Held>* out, QbmpEventCallback* e, QbmpCmdCallback* c, QbmpDataCallback* d);

    const QBMP_HANDLE m_handle;
    std::mutex m_cb_mutex;
    std::condition_variable m_cb_cond;
    bool m_registered = false;
    QbmpEventCallback m_event_cb = nullptr;
    QbmpCmdCallback m_cmd_cb = nullptr;
    QbmpDataCallback m_data_cb = nullptr;
    std::deque<Held> m_held;
    size_t m_held_bytes = 0;

    QbmpMutex m_closing_lock;
    bool m_close_requested = false;
    bool m_close_notified = false;
    std::string m_peer_key;
    std::mutex m_meta_lock;
    QbmpStreamMeta m_meta{};
};

} // namespace qbmp_sdk
