#include "vkos/vkos_trace.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vkos {

namespace {

FILE* viewTraceFile()
{
    static FILE* file = [] {
        const char* path = std::getenv("VK_VIEW_TRACE");
        FILE* f = path && *path ? std::fopen(path, "a") : nullptr;
        if (f)
            std::setvbuf(f, nullptr, _IOLBF, 0);
        return f;
    }();
    return file;
}

} // namespace

void viewTrace(const char* source, const char* fmt, ...)
{
    FILE* f = viewTraceFile();
    if (!f)
        return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(f, "%lld.%03ld %s %s\n", static_cast<long long>(ts.tv_sec), ts.tv_nsec / 1000000,
                 source, buf);
}

} // namespace vkos
