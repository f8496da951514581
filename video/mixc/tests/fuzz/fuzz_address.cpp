// Fuzzes the stream address cut and its log form.
#include "mix_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace mix::protocol::qbmp;

// Cuts the input as a C string, so a zero byte ends it early, and aborts if an accepted address
// breaks its limits or the log form shows "?token=".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Address a;
    if (parseAddress(text.c_str(), &a) == AddressError::None) {
        if (a.token.empty() || a.port < -1)
            std::abort();
    }
    if (addressForLog(text.c_str()).find("?token=") != std::string::npos)
        std::abort();
    return 0;
}
