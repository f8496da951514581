// AMF0 values from arbitrary bytes, written back and read again.
#include "vkrtmp/amf0.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Whatever amf0ReadAll accepts, amf0Encode must write in a form that is accepted again with the
// same number of values; abort reports a mismatch to the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vkrtmp;
    std::vector<Amf0Value> values;
    if (amf0ReadAll(data, size, &values) != 0)
        return 0;
    const std::vector<uint8_t> again = amf0Encode(values);
    std::vector<Amf0Value> back;
    if (amf0ReadAll(again.data(), again.size(), &back) != 0 || back.size() != values.size())
        abort();
    return 0;
}
