#include "vkos/vkos.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vkos {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kOwnerFolder = S_IRWXU;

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

bool makeLogFolder(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return false;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/')
            continue;
        const std::string part = p.substr(0, i);
        if (::mkdir(part.c_str(), kOwnerFolder) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 07777) != kOwnerFolder)
        ::chmod(p.c_str(), kOwnerFolder);
    DIR* dir = ::opendir(p.c_str());
    if (dir == nullptr)
        return true;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        // Opened without following a link, so only the folder's own files
        // are changed.
        const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat fs {};
        if (::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && (fs.st_mode & 07777) != kOwnerOnly)
            ::fchmod(fd, kOwnerOnly);
        ::close(fd);
    }
    ::closedir(dir);
    return true;
}

} // namespace vkos
