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

namespace {

// Narrows every regular file of ours directly in the open folder: group and
// others lose their rights. Each is looked at and opened without following a
// link, so only the folder's own files change.
void narrowFilesIn(int folderFd)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        struct stat ls {};
        if (::fstatat(folderFd, e->d_name, &ls, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(ls.st_mode)
            || ls.st_uid != me || (ls.st_mode & 077) == 0)
            continue;
        const int fd = ::openat(folderFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat fs {};
        if (::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_uid == me)
            ::fchmod(fd, fs.st_mode & 0700);
        ::close(fd);
    }
    ::closedir(dir);
}

// The folder opened as itself: never through a link.
int openFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool makeLogFolder(const std::string& path, std::string* failed)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty()) {
        if (failed)
            *failed = p;
        errno = ENOENT;
        return false;
    }
    int fd = openFolder(p);
    if (fd < 0) {
        // Missing levels are made owner-only, from the top down.
        for (size_t i = 1; i <= p.size(); ++i) {
            if (i < p.size() && p[i] != '/')
                continue;
            const std::string part = p.substr(0, i);
            if (::mkdir(part.c_str(), kOwnerFolder) != 0 && errno != EEXIST) {
                if (failed)
                    *failed = part;
                return false;
            }
        }
        fd = openFolder(p);
    }
    if (fd < 0) {
        const int err = errno;
        // A link the user put in the folder's place: the lines go where it
        // leads, and nothing there is changed.
        struct stat ls {};
        struct stat st {};
        if (::lstat(p.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode) && ::stat(p.c_str(), &st) == 0
            && S_ISDIR(st.st_mode))
            return true;
        if (failed)
            *failed = p;
        errno = err;
        return false;
    }
    struct stat st {};
    struct stat cwd {};
    // Narrowed only when it is ours and open to others. A folder shared by
    // design (sticky, as /tmp) and the working directory (the program's own
    // files, when no log folder was chosen) are left as they are.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != kOwnerFolder
        && (st.st_mode & S_ISVTX) == 0 && !(::stat(".", &cwd) == 0 && sameFile(st, cwd))) {
        ::fchmod(fd, kOwnerFolder);
        narrowFilesIn(fd);
    }
    ::close(fd);
    return true;
}

} // namespace vkos
