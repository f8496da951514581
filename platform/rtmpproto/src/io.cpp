/*
 * Loops partial reads into full ones, offers an in-memory peer, and passes log text to one
 * process-wide sink. MemoryIo keeps input and output apart: reads advance an index through the
 * input, so append may grow it midway, while writes gather at the end of the output.
 */
#include "vkrtmp/io.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vkrtmp {

ByteIo::~ByteIo() = default;

int ByteIo::readFully(void* buf, size_t size, size_t* nread)
{
    size_t got = 0;
    auto* p = static_cast<uint8_t*>(buf);
    int ret = 0;
    while (got < size) {
        size_t n = 0;
        ret = read(p + got, size - got, &n);
        if (ret != 0)
            break;
        got += n;
    }
    // The count is reported on failure too, so the caller learns how much of buf was filled.
    if (nread)
        *nread = got;
    return ret;
}

MemoryIo::MemoryIo(std::vector<uint8_t> input) : m_in(std::move(input)) {}

void MemoryIo::append(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_in.insert(m_in.end(), p, p + n);
}

int MemoryIo::read(void* buf, size_t size, size_t* nread)
{
    *nread = 0;
    if (m_pos >= m_in.size())
        return kErrRead;
    // m_step caps a single read, which lets a test force short reads.
    const size_t n = std::min({size, m_in.size() - m_pos, m_step});
    memcpy(buf, m_in.data() + m_pos, n);
    m_pos += n;
    m_recv += static_cast<int64_t>(n);
    *nread = n;
    return 0;
}

int MemoryIo::write(const void* buf, size_t size, size_t* nwritten)
{
    const auto* p = static_cast<const uint8_t*>(buf);
    m_out.insert(m_out.end(), p, p + size);
    if (nwritten)
        *nwritten = size;
    return 0;
}

int MemoryIo::waitReadable(int)
{
    return m_pos < m_in.size() ? 1 : 0;
}

namespace {
std::atomic<LogSink> g_sink{nullptr};
}

void setLogSink(LogSink sink)
{
    g_sink.store(sink);
}

void logf(int level, const char* fmt, ...)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps the
    // sink.
    LogSink sink = g_sink.load();
    if (!sink)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    sink(level, text);
}

} // namespace vkrtmp
