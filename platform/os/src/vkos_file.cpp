#include "vkos/vkos.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vkos {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

int openOwnerOnly(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kOwnerOnly);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kOwnerOnly)
        ::fchmod(fd, kOwnerOnly);
    return fd;
}

} // namespace

std::FILE* openLogFile(const std::string& path)
{
    const int fd = openOwnerOnly(path);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "a");
    if (f == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

bool prepareLogFile(const std::string& path)
{
    const int fd = openOwnerOnly(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace vkos
