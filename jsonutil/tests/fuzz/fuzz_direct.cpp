// Maps arbitrary text through the self-test's table, as one record and as an
// array, writes the records back and frees them: no text may make the mapper
// read or write outside a record or free what it did not allocate.
#include "jsonutil/cjson_direct.h"
#include "cjson_direct_sample.h"
#include "vk_fuzz_quiet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The mapper prints a line for every key it cannot map.
    VkFuzzQuietStdout();
    const std::string text(reinterpret_cast<const char *>(data), size);

    void *one = cjson_string2object(kDirectSampleInfo, text.c_str(), nullptr);
    if (one != nullptr) {
        std::free(cjson_object2string(kDirectSampleInfo, one));
        cjson_free_object(kDirectSampleInfo, one);
        std::free(one);
    }

    int count = 0;
    void *many = cjson_string2object_array(kDirectSampleInfo, text.c_str(), nullptr, 0, &count);
    if (many != nullptr) {
        std::free(cjson_object2string_array(kDirectSampleInfo, many, count));
        cjson_free_object_array(kDirectSampleInfo, many, count);
        std::free(many);
    }

    DirectSample fixed[2] = {};
    count = 0;
    if (cjson_string2object_array(kDirectSampleInfo, text.c_str(), fixed, 2, &count) != nullptr)
        cjson_free_object_array(kDirectSampleInfo, fixed, count);
    return 0;
}
