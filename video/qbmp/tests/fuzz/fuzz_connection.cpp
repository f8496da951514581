// A QBMP connection's receive side as a hostile server meets it: bytes land
// in the receive buffer in pieces, as the worker's reads bring them, and go
// through onRead (framing over the bounded buffer), the handshake answer and
// every message's handling, with its notifications (held before the
// callbacks are registered, delivered after) and its queued replies.
//
// Input: byte 0 bit 0 = role (0 sender with the small buffer, 1 receiver),
// bit 1 = callbacks registered from the start. Then pieces: a 2-byte
// little-endian length and that many bytes; a length of 0xFFFF registers
// the callbacks instead.
#include "qbmp_connection.h"
#include "qbmp_logger.h"
#include "vk_fuzz_quiet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qbmp_sdk;

namespace {

volatile uint8_t g_sink;

void OnEvent(QBMP_HANDLE, int, int, void*) {}
void OnCmd(QBMP_HANDLE, int, int, int, int, int, int, int, void*) {}
void OnData(QBMP_HANDLE, int, const void* data, int length, uint32_t, uint32_t, int, const QbmpStreamMeta* meta,
            void*)
{
    // Every byte handed out must belong to the frame.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint8_t x = 0;
    for (int i = 0; i < length; ++i)
        x ^= p[i];
    if (meta)
        x ^= static_cast<uint8_t>(meta->width);
    g_sink = x;
}
void DropLine(int, const char*, int) {}

// The endpoint with the buffers connect() would set up, and no socket: the
// input stands in for what the worker's reads bring.
class FuzzEndpoint : public QbmpEndpoint {
public:
    explicit FuzzEndpoint(int role) : QbmpEndpoint(1, reinterpret_cast<QBMP_HANDLE>(this))
    {
        m_role = role;
        m_addr.mode = role == 0 ? "talk" : "live";
        m_addr.stream_name = "cam01";
        m_recv_cap = role == 0 ? 4096 : 1048576;
        m_recv.reset(new uint8_t[m_recv_cap]);
        m_control_q.initialise(2048, 10240);
        m_frame_q.initialise(102400, 102400);
    }

    // As receive() does: a full buffer or a refused message ends the
    // connection. False once it ended.
    bool feed(const uint8_t* p, size_t n)
    {
        while (n > 0) {
            const size_t space = m_recv_cap - m_recv_held;
            if (space == 0)
                return false;
            const size_t k = n < space ? n : space;
            std::memcpy(m_recv.get() + m_recv_held, p, k);
            if (onRead(k) < 0)
                return false;
            p += k;
            n -= k;
        }
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VkFuzzQuietStdout();
    static const bool quiet = [] {
        qbmpLogger().configure(nullptr, QBMP_LOG_INFO, 0, &DropLine);
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    FuzzEndpoint e(data[0] & 1);
    if (data[0] & 2)
        e.registerCallbacks(&OnEvent, &OnCmd, &OnData);
    size_t at = 1;
    while (size - at >= 2) {
        const size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n == 0xFFFF) {
            e.registerCallbacks(&OnEvent, &OnCmd, &OnData);
            continue;
        }
        const size_t k = n < size - at ? n : size - at;
        if (!e.feed(data + at, k))
            break;
        at += k;
    }
    return 0;
}
