// Send queues of a connection: a growable byte ring plus an index of the
// queued messages, so control messages are sent only between whole frames
// and the number of waiting frames stays bounded.
#pragma once

#include "qbmp_protocol.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace qbmp_sdk {

class QbmpRingBuffer {
public:
    class CallbackInterface {
    public:
        virtual ~CallbackInterface() = default;
        // The data moved to new memory; it now starts at offset 0.
        virtual void onMoved(size_t old_read, size_t old_capacity) = 0;
    };

    int init(size_t initial, size_t maximum, CallbackInterface* cb);
    size_t capacity() const { return m_cap; }
    size_t maxCapacity() const { return m_max; }
    size_t dataSize() const { return m_wrapped ? (m_cap - m_rd) + m_wr : m_wr - m_rd; }
    size_t freeSize() const { return m_cap - dataSize(); }
    size_t readPos() const { return m_rd; }
    // Grows toward need; gives the free size afterwards.
    size_t makeRoom(size_t need);
    int push(const uint8_t* data, size_t n);
    // The contiguous bytes at the read position.
    const uint8_t* piece(size_t* len) const;
    bool consume(size_t n);

private:
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_cap = 0, m_max = 0, m_rd = 0, m_wr = 0;
    bool m_wrapped = false;
    CallbackInterface* m_cb = nullptr;
};

class SendBufferManager : public QbmpRingBuffer::CallbackInterface {
public:
    static constexpr int kIndexEntries = 12; // one always stays free: 11 frames at most

    explicit SendBufferManager(int conn = 0) : m_conn(conn) {}
    int initialise(long initial, long maximum);
    size_t makeRoom(size_t need) { return m_ring.makeRoom(need); }
    int push(const uint8_t* data, size_t n);
    void addControlMessage(const QbmpSendMsg& msg);
    // 0 queued (or nothing to queue), -2 dropped; *dropped_video tells the
    // caller to apply the live-mode rule.
    int addFrameMessage(const QbmpSendMsg& msg, bool* dropped_video);
    void consume(size_t n);

    size_t dataSize() const { return m_ring.dataSize(); }
    size_t freeSize() const { return m_ring.freeSize(); }
    size_t capacity() const { return m_ring.capacity(); }
    int indexedFrames() const { return m_frames; }
    const uint8_t* piece(size_t* len) const { return m_ring.piece(len); }
    // Unsent bytes of the oldest message when part of it has gone out
    // already, else 0: the rest that must precede any control message.
    size_t oldestPartialRemaining() const;
    size_t oldestRemaining() const { return m_index.empty() ? 0 : m_index.front().remaining; }
    size_t oldestStart() const { return m_index.empty() ? 0 : m_index.front().start; }

private:
    void onMoved(size_t old_read, size_t old_capacity) override;

    struct Entry {
        size_t start;
        size_t remaining;
        size_t total;
        bool frame;
    };
    int m_conn;
    QbmpRingBuffer m_ring;
    std::deque<Entry> m_index; // every message of the queue, oldest first
    int m_frames = 0;
};

} // namespace qbmp_sdk
