#include "mix_buffer.h"

#include <cstring>
#include <new>

namespace mix {

bool GrowBuffer::append(const void* p, size_t n)
{
    if (n == 0)
        return true;
    if (!reserve(n))
        return false;
    std::memcpy(m_data.get() + m_end, p, n);
    m_end += n;
    return true;
}

bool GrowBuffer::reserve(size_t n)
{
    const size_t live = size();
    if (n > SIZE_MAX / 2 - live)
        return false;
    if (m_cap - m_end < n) {
        if (m_cap - live >= n && m_begin >= live) {
            // The dead front is at least as large as what moves, so the
            // moves stay linear in the bytes consumed.
            std::memmove(m_data.get(), m_data.get() + m_begin, live);
        } else {
            // Doubling (never "old capacity plus n"): a large message that
            // arrives in small pieces must not be copied once per piece.
            size_t cap = m_cap ? m_cap * 2 : kInitial;
            while (cap < live + n)
                cap *= 2;
            std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[cap]);
            if (!grown)
                return false;
            if (live)
                std::memcpy(grown.get(), m_data.get() + m_begin, live);
            m_data = std::move(grown);
            m_cap = cap;
        }
        m_begin = 0;
        m_end = live;
    }
    return true;
}

size_t GrowBuffer::peek(void* out, size_t n) const
{
    const size_t k = n < size() ? n : size();
    if (k)
        std::memcpy(out, data(), k);
    return k;
}

void GrowBuffer::consume(size_t n)
{
    if (n >= size()) {
        m_begin = m_end = 0;
        return;
    }
    m_begin += n;
}

} // namespace mix
