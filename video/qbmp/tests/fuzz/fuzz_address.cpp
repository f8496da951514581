// Fuzzes the stream address parser and its log form.
#include "qbmp_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qbmp_sdk;

// Takes the input as a C string and aborts if an accepted address has an empty token, a port
// outside 1 to 65535 or a mode over 7 characters, or if its log form still contains the token
// query.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QbmpAddress a;
    if (parseQbmpAddress(text.c_str(), 63, &a) == AddressError::None) {
        if (a.token.empty() || a.port <= 0 || a.port > 65535 || a.mode.size() > 7)
            std::abort();
        if (addressForLog(text.c_str()).find("?token=") != std::string::npos)
            std::abort();
    }
    return 0;
}
