/*
 * Buffers a connection's outgoing bytes in a ring that grows up to a maximum, and keeps an index
 * of the messages lying in it. Adding a message first makes room, which may move the data and
 * shift the index through onMoved, then works out the start offset, copies header and payload, and
 * records the entry last. For bytes that are done with, consume walks the index from the oldest
 * entry and then frees them in the ring. Nothing here takes a lock, so callers have to serialise
 * their calls.
 */
#include "qbmp_sendqueue.h"

#include "qbmp_logger.h"

#include <cstring>
#include <new>

namespace qbmp_sdk {

int QbmpRingBuffer::init(size_t initial, size_t maximum, CallbackInterface* cb)
{
    m_buf.reset(new (std::nothrow) uint8_t[initial]);
    if (!m_buf)
        return -2;
    m_cap = initial;
    m_max = maximum < initial ? initial : maximum;
    m_rd = m_wr = 0;
    m_wrapped = false;
    m_cb = cb;
    return 0;
}

// Doubles the free space until need fits, then cuts it to the maximum. With capacity 100, 60 bytes
// queued and maximum 200, a need of 100 takes want from 40 to 80 to 160, cut to 140. The result
// can be below need, so callers compare it; a failed allocation gives 0 and leaves the ring
// unchanged.
size_t QbmpRingBuffer::makeRoom(size_t need)
{
    const size_t free_now = freeSize();
    if (m_cap >= m_max || need == 0 || free_now >= need)
        return free_now;
    const size_t data = dataSize();
    size_t want = free_now ? free_now : 1;
    while (want < need)
        want *= 2;
    if (data + want > m_max)
        want = m_max - data;
    std::unique_ptr<uint8_t[]> nb(new (std::nothrow) uint8_t[data + want]);
    if (!nb)
        return 0;
    size_t first = 0, second = 0;
    const uint8_t* p = piece(&first);
    if (first)
        std::memcpy(nb.get(), p, first);
    if (m_wrapped) {
        second = m_wr;
        std::memcpy(nb.get() + first, m_buf.get(), second);
    }
    const size_t old_rd = m_rd, old_cap = m_cap;
    m_buf = std::move(nb);
    m_cap = data + want;
    m_rd = 0;
    m_wr = data;
    m_wrapped = false;
    if (m_wr == m_cap) {
        m_wr = 0;
        m_wrapped = m_cap > 0;
    }
    if (m_cb)
        m_cb->onMoved(old_rd, old_cap);
    return freeSize();
}

// Takes all n bytes or none. With capacity 10, read position 4 and write position 8, five bytes go
// in as two at the end and three at the front.
int QbmpRingBuffer::push(const uint8_t* data, size_t n)
{
    if (n > freeSize())
        return -2;
    while (n > 0) {
        const size_t room = m_wrapped ? m_rd - m_wr : m_cap - m_wr;
        const size_t c = n < room ? n : room;
        std::memcpy(m_buf.get() + m_wr, data, c);
        m_wr += c;
        data += c;
        n -= c;
        // Equal read and write positions mean either full or empty; m_wrapped tells the two apart.
        if (!m_wrapped && m_wr == m_cap) {
            m_wr = 0;
            m_wrapped = true;
        }
    }
    return 0;
}

// A wrapped ring gives the part up to the buffer's end; the rest, at offset 0, follows once that
// part is consumed.
const uint8_t* QbmpRingBuffer::piece(size_t* len) const
{
    *len = m_wrapped ? m_cap - m_rd : m_wr - m_rd;
    return m_buf.get() + m_rd;
}

bool QbmpRingBuffer::consume(size_t n)
{
    if (n > dataSize())
        return false;
    while (n > 0) {
        size_t len = 0;
        piece(&len);
        const size_t c = n < len ? n : len;
        m_rd += c;
        n -= c;
        if (m_rd == m_cap) {
            if (m_wrapped) {
                m_rd = 0;
                m_wrapped = false;
            } else {
                m_rd = m_wr = 0;
            }
        }
    }
    if (!m_wrapped && m_rd == m_wr)
        m_rd = m_wr = 0; // empty: start over at the beginning
    return true;
}

int SendBufferManager::initialise(long initial, long maximum)
{
    if (initial <= 0)
        initial = 3145728;
    if (maximum < initial)
        maximum = initial;
    if (m_ring.init(static_cast<size_t>(initial), static_cast<size_t>(maximum), this) != 0) {
        QLOG(QBMP_LOG_ERROR, m_conn, "ring buffer init error!");
        return -2;
    }
    return 0;
}

void SendBufferManager::onMoved(size_t old_read, size_t old_capacity)
{
    // Turns each start into its distance from the old read position. With capacity 100 and read
    // position 70, 90 becomes 20 and 10 becomes 40. Adding the capacity first keeps the unsigned
    // difference from going below zero.
    for (Entry& e : m_index)
        e.start = (e.start + old_capacity - old_read) % old_capacity;
}

int SendBufferManager::push(const uint8_t* data, size_t n)
{
    if (m_ring.push(data, n) != 0) {
        QLOG(QBMP_LOG_ERROR, m_conn, "push data error, maybe drop this data.");
        return -2;
    }
    return 0;
}

void SendBufferManager::addControlMessage(const QbmpSendMsg& msg)
{
    const size_t size = msg.size();
    QLOG(QBMP_LOG_INFO, m_conn,
         "1.add_send_message start, msg->m_frame_type:%d,  get_free_size(0):%d, get_data_size:%d  size:%d",
         msg.m_frame_type, int(freeSize()), int(dataSize()), int(size));
    if (m_ring.makeRoom(size) < size) {
        QLOG(QBMP_LOG_ERROR, m_conn, "connection not enough memory, drop directly");
        return;
    }
    // Worked out after makeRoom, because growing moves the data and changes the read position.
    const size_t start = m_ring.dataSize() == 0 ? 0 : (m_ring.readPos() + m_ring.dataSize()) % m_ring.capacity();
    if (push(msg.header, msg.header_len) != 0 || (msg.payload_len && push(msg.payload, msg.payload_len) != 0))
        return;
    m_index.push_back({start, size, size, false});
}

int SendBufferManager::addFrameMessage(const QbmpSendMsg& msg, bool* dropped_video)
{
    *dropped_video = false;
    const bool frame = msg.m_frame_type != 0;
    const bool video = msg.m_frame_type >= QAV_FRAME_VIDEO_I && msg.m_frame_type <= QAV_FRAME_VIDEO_B;
    if (freeSize() == 0 && m_ring.capacity() >= m_ring.maxCapacity()) {
        QLOG(QBMP_LOG_ERROR, m_conn, "m_send_msg_buffer is full");
        *dropped_video = video;
        return -2;
    }
    // Messages of frame type 0 are neither counted nor limited here.
    if (frame && m_frames >= kIndexEntries - 1) {
        QLOG(QBMP_LOG_ERROR, m_conn,
             "qbmp endpiont not enough frame size, drop directly, msg->m_frame_type:%d, "
             "m_send_msg_buffer.get_left_frame_num():%d.",
             msg.m_frame_type, kIndexEntries - m_frames);
        *dropped_video = video;
        return -2;
    }
    const size_t size = msg.size();
    QLOG(QBMP_LOG_INFO, m_conn,
         "qbmp endpiont add_send_message start, msg->m_frame_type:%d,  get_free_size(0):%d, get_data_size:%d  size:%d",
         msg.m_frame_type, int(freeSize()), int(dataSize()), int(size));
    if (m_ring.makeRoom(size) < size) {
        *dropped_video = video;
        QLOG(QBMP_LOG_ERROR, m_conn, "not enough memory, drop directly");
        return -2;
    }
    if (msg.payload_len == 0)
        return 0;
    const size_t start = m_ring.dataSize() == 0 ? 0 : (m_ring.readPos() + m_ring.dataSize()) % m_ring.capacity();
    if (push(msg.header, msg.header_len) != 0 || push(msg.payload, msg.payload_len) != 0)
        return -2;
    m_index.push_back({start, size, size, frame});
    if (frame)
        ++m_frames;
    return 0;
}

void SendBufferManager::consume(size_t n)
{
    if (n > m_ring.dataSize()) {
        QLOG(QBMP_LOG_ERROR, m_conn, "ring buffer has not enough data to free, len:%d, data_size():%d",
             int(n), int(m_ring.dataSize()));
        return;
    }
    size_t left = n;
    // With messages of 100 and 50 bytes, consuming 120 removes the first and leaves the second
    // with 30 bytes, its start moved on by 20.
    while (left > 0 && !m_index.empty()) {
        Entry& e = m_index.front();
        if (e.remaining <= left) {
            left -= e.remaining;
            if (e.frame)
                --m_frames;
            m_index.pop_front();
        } else {
            e.remaining -= left;
            e.start = (e.start + left) % m_ring.capacity();
            left = 0;
        }
    }
    m_ring.consume(n);
    if (m_ring.dataSize() == 0) {
        m_index.clear();
        m_frames = 0;
    }
}

size_t SendBufferManager::oldestPartialRemaining() const
{
    if (m_index.empty())
        return 0;
    const Entry& e = m_index.front();
    // Both values start out equal and consume lowers remaining alone, so a difference means the
    // message is partly sent.
    return e.remaining < e.total ? e.remaining : 0;
}

} // namespace qbmp_sdk
