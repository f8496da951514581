// Growable byte buffer of a connection (received bytes not yet taken as
// messages, encoded messages not yet written). It grows geometrically and
// consumes from the front by moving a start offset, so a large message
// arriving in small pieces, or a long send backlog, costs linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mix {

class GrowBuffer {
public:
    static constexpr size_t kInitial = 10240;

    GrowBuffer() = default;
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;

    size_t size() const { return m_end - m_begin; }
    size_t capacity() const { return m_cap; }
    const uint8_t* data() const { return m_data.get() + m_begin; }

    // false when memory runs out; the buffer is then unchanged.
    bool append(const void* p, size_t n);
    // Makes room for n more bytes, so the appends that follow cannot fail.
    bool reserve(size_t n);
    // Copies up to n bytes from the front without removing them.
    size_t peek(void* out, size_t n) const;
    void consume(size_t n);
    void clear() { m_begin = m_end = 0; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_cap = 0;
    size_t m_begin = 0;
    size_t m_end = 0;
};

} // namespace mix
