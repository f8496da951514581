// Any bytes as what a Weld server sends back and as a stream address: the
// header and payload decoders and the address parser must never read past
// what they were given.
#include "weld_protocol.h"
#include "weld_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t at = 0;
    // A sequence of messages as the receive side cuts them.
    while (size - at >= weld::kHeaderSize) {
        const weld::Header h = weld::DecodeHeader(data + at);
        at += weld::kHeaderSize;
        if (h.length == 0 || h.length > weld::kMaxPayload || h.length > size - at)
            break;
        weld::WeldConnectResMessage response;
        response.decode(data + at, h.length);
        weld::WeldConnectReqMessage request;
        request.length = h.length;
        request.decode(data + at, h.length);
        (void)weld::IsDataType(h.type);
        at += h.length;
    }
    weld::Address address;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (weld::ParseAddress(text, &address).empty())
        (void)weld::AddressForLog(text);
    return 0;
}
