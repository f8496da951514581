// Stream addresses from arbitrary bytes: splitting, the connect tcUrl and
// the form logs show.
#include "qmc_context.h"
#include "qmc_log.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qmc::Context ctx(std::string(reinterpret_cast<const char*>(data), size), "qms1.0");
    ctx.ParseUrl();
    (void)ctx.TcUrlForConnect();
    (void)qmc::RedactAddress(ctx.url());
    return 0;
}
