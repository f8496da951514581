// One connection of Qmixc: its socket, the read thread that takes and
// dispatches messages, the write thread that sends the queued bytes and the
// heartbeat. The check thread (mix_api.cpp) deletes it after QMIXC_Close.
#pragma once

#include "mix_buffer.h"
#include "mix_protocol.h"
#include "qmixc/qmixc.h"
#include "vkos/vkos.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace mix {

// Bounds of the send buffer while the server reads slower than the caller
// sends: frames stop at the first, the small requests and answers at the
// second, so a stalled server costs at most this much memory.
constexpr size_t kSendFrameLimit = size_t(4) << 20;
constexpr size_t kSendLimit = size_t(5) << 20;

// Timer constants, lowered by tests. Read when they are used.
struct Tuning {
    std::atomic<int> second_ms{1000};       // one second of the heartbeat period
    std::atomic<int> heartbeat_period{0};   // whole seconds; 0: 8 to 12 at random
    std::atomic<int> read_wait_ms{5000};    // longest wait of the read thread
    std::atomic<int> idle_step{5};          // seconds counted per empty wait
    std::atomic<int> idle_report{60};       // report once the count exceeds this
    std::atomic<int> connect_timeout_ms{21000};
    std::atomic<int> join_poll_ms{10};      // the check thread's look at thread states
};
Tuning& tuning();

// The process-wide callbacks (no-ops until registered).
void callbacksRegister(QmixcEventCallback ev, QmixcDataCallback data, QmixcCmdCallback cmd);
void raiseEvent(QMIXC_HANDLE h, int code, int user);

// The connection whose read thread is the current thread, or null.
class QmixcConnect;
QmixcConnect* currentReadThreadConnection();

class QmixcConnect {
public:
    enum { STATE_RUNNING = 0, STATE_ENDED = 2 };

    explicit QmixcConnect(QMIXC_HANDLE handle);
    ~QmixcConnect();
    QmixcConnect(const QmixcConnect&) = delete;
    QmixcConnect& operator=(const QmixcConnect&) = delete;

    QMIXC_HANDLE handle() const { return m_handle; }
    const std::string& mode() const { return m_addr.mode; }
    const std::string& streamName() const { return m_addr.stream_name; }
    int user() const { return m_user; }

    // Cuts the address, connects, and queues the handshake request. false on
    // any failure (a failed TCP connect has raised event 3).
    bool connect(const char* address, int user);
    // Starts the read thread, then the write thread.
    bool startThreads();

    bool running() const { return m_running.load(); }
    // Clears the running flag and ends the read thread's wait at once.
    void stop();
    int readState() const { return m_read_state.load(); }
    int writeState() const { return m_write_state.load(); }
    // After both states are 2.
    void joinThreads();

    // Appends one message (header and payload) to the send buffer.
    bool queue(uint16_t type, const void* payload, size_t n);
    bool queue(uint16_t type, const std::string& payload) { return queue(type, payload.data(), payload.size()); }

    // Receive side: appends the bytes and dispatches every complete
    // message. false when the connection must end by error.
    bool received(const uint8_t* data, size_t n);

    // Test seams.
    size_t pendingSendBytes();
    void sentForTest(size_t n);
    void setModeForTest(const std::string& mode) { m_addr.mode = mode; }

private:
    void readLoop();
    void writeLoop();
    bool dispatch(uint16_t type, const uint8_t* p, uint32_t n);
    bool sendPending(bool* failed);
    bool admitFrame(const uint8_t* p, size_t n);
    void noteDropping(const char* what);

    QMIXC_HANDLE m_handle;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_read_state{STATE_ENDED};
    std::atomic<int> m_write_state{STATE_ENDED};
    protocol::qbmp::Address m_addr;
    std::string m_log_address;
    int m_user = 0;
    int m_socket = vkos::kInvalidSocket;
    vkos::Waker m_waker;
    GrowBuffer m_recv;
    std::mutex m_send_lock;
    GrowBuffer m_send;
    // Under the send lock: a video frame was dropped, so the server gets
    // none up to the next key frame; and whether the line saying that
    // messages are dropped was written for the current run of drops.
    bool m_drop_until_key = false;
    bool m_dropping = false;
    std::thread m_read_thread;
    std::thread m_write_thread;
};

} // namespace mix
