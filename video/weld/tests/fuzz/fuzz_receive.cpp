// A Weld stream's receive side as a hostile server meets it: the handshake
// answer and then the receive loop (headers, payloads up to the limit,
// commands, data and server events to the callbacks), reading from a socket
// pair whose other end holds the input and then closes. Part of the input
// may already wait in the receive buffer, as the handshake leaves it.
//
// Input: byte 0 bit 0 = handshake first (the loop runs only when it
// succeeds, as on the connect thread); bytes 1-2 (little-endian) = how many
// of the rest already wait in the receive buffer; the rest comes through the
// socket.
#include "weld_protocol.h"
#include "weld_stream.h"
#include "vk_fuzz_quiet.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

volatile uint8_t g_sink;

void Touch(const uint8_t *data, int32_t length)
{
    uint8_t x = 0;
    for (int32_t i = 0; i < length; ++i)
        x ^= data[i];
    g_sink = x;
}
void OnEvent(WELDC_HANDLE, int32_t, void *, int32_t) {}
void OnData(WELDC_HANDLE, int32_t, const uint8_t *data, int32_t length, uint32_t, uint32_t, int32_t)
{
    Touch(data, length);
}
void OnCommand(WELDC_HANDLE, int32_t, const uint8_t *data, int32_t length, int32_t)
{
    Touch(data, length);
}

struct FuzzStream : weld::WeldcQbStream {
    using WeldcQbStream::receiveLoop;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VkFuzzQuietStdout();
    static const bool once = [] {
        weld::Log().configure("off", "console", "debug", "", "");
        weld::Timings().recvTimeoutMs = 2000;
        weld::Timings().sendTimeoutMs = 2000;
        weld::CurrentCallbacks().event = &OnEvent;
        weld::CurrentCallbacks().data = &OnData;
        weld::CurrentCallbacks().command = &OnCommand;
        return true;
    }();
    (void)once;
    if (size < 3)
        return 0;
    const bool handshakeFirst = data[0] & 1;
    size_t buffered = size_t(data[1]) | size_t(data[2]) << 8;
    data += 3;
    size -= 3;
    if (buffered > size)
        buffered = size;

    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return 0;
    // Room for the whole input, so writing it never waits for the reader.
    const int room = 4 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    size_t at = buffered;
    while (at < size) {
        const ssize_t n = send(sv[1], data + at, size - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        at += size_t(n);
    }
    shutdown(sv[1], SHUT_WR);
    {
        FuzzStream s;
        s.socket = sv[0];
        s.mode = "live";
        s.role = 1;
        s.streamName = "cam01";
        s.token = "t";
        s.address = "qbmp://127.0.0.1:9/live/cam01?token=t";
        s.recvBuffer.assign(reinterpret_cast<const char *>(data), buffered);
        if (!handshakeFirst || s.handshake() == weld::kOk)
            s.receiveLoop();
        // The stream closes its socket.
    }
    close(sv[1]);
    return 0;
}
