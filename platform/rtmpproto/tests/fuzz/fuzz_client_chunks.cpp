// The client's side of a connection fed with arbitrary server bytes: the
// handshake, the connect and createStream answers, then messages as a
// player reads them (control messages acted on, commands decoded).
#include "vkrtmp/client.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vkrtmp;
    if (size < 1)
        return 0;
    // The first byte picks where the bytes start: after a handshake or not.
    const bool withHandshake = data[0] & 1;
    MemoryIo io(std::vector<uint8_t>(data + 1, data + size));
    Client c(&io);
    if (withHandshake) {
        if (c.handshake() != 0)
            return 0;
        c.setExtProtocol("qms1.0");
        if (c.connectApp("live", "rtmp://127.0.0.1/live") != 0)
            return 0;
        uint32_t sid = 0;
        if (c.createStream(&sid) != 0)
            return 0;
    }
    for (int i = 0; i < 10000; ++i) {
        Message m;
        if (c.protocol().recvMessage(&m) != 0)
            break;
        Command cmd;
        decodeCommand(m, &cmd);
    }
    return 0;
}
