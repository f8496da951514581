// The server's side fed with arbitrary client bytes: the handshake, then
// chunked messages and the commands in them.
#include "vkrtmp/client.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vkrtmp;
    if (size < 1)
        return 0;
    const bool withHandshake = data[0] & 1;
    MemoryIo io(std::vector<uint8_t>(data + 1, data + size));
    if (withHandshake && handshakeWithClient(&io) != 0)
        return 0;
    Protocol p(&io);
    for (int i = 0; i < 10000; ++i) {
        Message m;
        if (p.recvMessage(&m) != 0)
            break;
        Command cmd;
        if (decodeCommand(m, &cmd) == 0 && cmd.name == "connect" && !cmd.args.empty())
            (void)cmd.args[0].prop("tcUrl");
    }
    return 0;
}
