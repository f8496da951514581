// Fuzz targets whose library prints (stdout lines on bad input, per frame or
// per poll) send that output to /dev/null, so a run spends its time in the
// code under test instead of in the terminal. libFuzzer reports on stderr.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

inline void VkFuzzQuietStdout()
{
    static const bool done = [] {
        std::fflush(stdout);
        const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
        return true;
    }();
    (void)done;
}
