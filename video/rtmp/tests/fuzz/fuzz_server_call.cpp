// The publish stream's handler of the media server's calls, and its data
// messages. Without a session every reply fails, which ends the handling
// like a failed send does.
#include "qmc_publish_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qmc::RtmpPublishStream stream(nullptr);
    const int n = static_cast<int>(size > 1 << 20 ? 1 << 20 : size);
    stream.HandleServerCall(data, n);
    stream._OnDataMessage(data, n, 0);
    return 0;
}
