#include "vkos/vkos.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

TEST(VkosClock, MonotonicNeverGoesBack)
{
    int64_t a = vkos::monotonicMs();
    vkos::sleepMs(2);
    int64_t b = vkos::monotonicMs();
    EXPECT_GE(b, a + 1);
    EXPECT_GT(vkos::wallClockMs(), 1600000000000LL);
}

TEST(VkosSocket, ResolvesDottedAndNames)
{
    uint32_t a = 0;
    ASSERT_TRUE(vkos::resolveIpv4("127.0.0.1", &a));
    EXPECT_EQ(a, htonl(INADDR_LOOPBACK));
    ASSERT_TRUE(vkos::resolveIpv4("localhost", &a));
    EXPECT_FALSE(vkos::resolveIpv4("no-such-host.invalid", &a));
}

TEST(VkosSocket, ConnectRefusedReportsError)
{
    uint16_t port = 0;
    int l = vkos::tcpListenLoopback(0, &port);
    ASSERT_GE(l, 0);
    vkos::closeSocket(l); // the port is now free and nobody listens
    int err = 0;
    EXPECT_EQ(vkos::tcpConnect("127.0.0.1", port, 2000, &err), -1);
    EXPECT_EQ(err, ECONNREFUSED);
}

TEST(VkosSocket, KeepAliveTakesIdleAndInterval)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(vkos::setKeepAlive(fd, 30000, 2000));
    int on = 0, idle = 0, interval = 0;
    socklen_t n = sizeof on;
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &n);
    n = sizeof idle;
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &n);
    n = sizeof interval;
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &n);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(idle, 30);
    EXPECT_EQ(interval, 2);
    vkos::closeSocket(fd);
}

TEST(VkosSocket, UnresolvableHostFails)
{
    int err = 0;
    EXPECT_EQ(vkos::tcpConnect("no-such-host.invalid", 80, 1000, &err), -1);
    EXPECT_EQ(err, EHOSTUNREACH);
}

// A listener whose accept queue is full drops further SYNs, so a connect to
// it never completes: the time limit must end it.
TEST(VkosSocket, ConnectTimesOutOnFullBacklog)
{
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(l, 0), 0);
    socklen_t len = sizeof sa;
    getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len);
    uint16_t port = ntohs(sa.sin_port);
    std::vector<int> fds;
    bool timedOut = false;
    for (int i = 0; i < 8 && !timedOut; ++i) {
        int err = 0;
        int64_t t0 = vkos::monotonicMs();
        int fd = vkos::tcpConnect("127.0.0.1", port, 300, &err);
        if (fd < 0) {
            EXPECT_EQ(err, ETIMEDOUT);
            EXPECT_GE(vkos::monotonicMs() - t0, 250);
            timedOut = true;
        } else {
            fds.push_back(fd);
        }
    }
    EXPECT_TRUE(timedOut);
    for (int& fd : fds)
        vkos::closeSocket(fd);
    ::close(l);
}

TEST(VkosSocket, SendToClosedPeerRaisesNoSigpipe)
{
    uint16_t port = 0;
    int l = vkos::tcpListenLoopback(0, &port);
    ASSERT_GE(l, 0);
    int err = 0;
    int c = vkos::tcpConnect("127.0.0.1", port, 2000, &err);
    ASSERT_GE(c, 0);
    int s = vkos::tcpAccept(l, 2000);
    ASSERT_GE(s, 0);
    vkos::closeSocket(s);
    // Default SIGPIPE action would kill the process; the test surviving is the check.
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<char> buf(65536, 'x');
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i)
        failed = vkos::sendSome(c, buf.data(), buf.size()) < 0;
    EXPECT_TRUE(failed);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET);
    vkos::closeSocket(c);
    vkos::closeSocket(l);
}

// select() cannot watch descriptors from 1024 on; poll can.
TEST(VkosSocket, WaitWorksAboveDescriptor1024)
{
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < 2100) {
        rl.rlim_cur = rl.rlim_max < 4096 ? rl.rlim_max : 4096;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    if (rl.rlim_cur < 2100)
        GTEST_SKIP() << "descriptor limit too low";
    int p[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
    int high = ::dup2(p[0], 2000);
    ASSERT_EQ(high, 2000);
    EXPECT_EQ(vkos::waitSocket(high, vkos::kReadable, 0), 0);
    ASSERT_EQ(vkos::sendSome(p[1], "a", 1), 1);
    EXPECT_EQ(vkos::waitSocket(high, vkos::kReadable, 1000), vkos::kReadable);
    char c = 0;
    EXPECT_EQ(vkos::recvSome(high, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    ::close(high);
    ::close(p[0]);
    ::close(p[1]);
}

TEST(VkosSocket, SendAllMovesLargeBufferThroughSmallWindow)
{
    uint16_t port = 0;
    int l = vkos::tcpListenLoopback(0, &port);
    int err = 0;
    int c = vkos::tcpConnect("127.0.0.1", port, 2000, &err);
    int s = vkos::tcpAccept(l, 2000);
    ASSERT_GE(s, 0);
    vkos::setNonBlocking(c, true);
    std::vector<uint8_t> out(4 << 20);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> in;
    std::thread reader([&] {
        uint8_t buf[65536];
        while (in.size() < out.size()) {
            ssize_t n = vkos::recvSome(s, buf, sizeof buf);
            if (n <= 0)
                break;
            in.insert(in.end(), buf, buf + n);
        }
    });
    EXPECT_TRUE(vkos::sendAll(c, out.data(), out.size(), 10000));
    reader.join();
    EXPECT_EQ(in, out);
    vkos::closeSocket(c);
    vkos::closeSocket(s);
    vkos::closeSocket(l);
}

TEST(VkosSocket, WakerEndsTheWaitAtOnce)
{
    int p[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
    vkos::Waker waker;
    ASSERT_TRUE(waker.valid());
    EXPECT_EQ(vkos::waitSocket(p[0], vkos::kReadable, 0, &waker), 0);
    std::thread t([&] { waker.wake(); });
    EXPECT_EQ(vkos::waitSocket(p[0], vkos::kReadable, 10000, &waker), vkos::kWoken);
    t.join();
    EXPECT_EQ(vkos::waitSocket(p[0], vkos::kReadable, 0, &waker), 0) << "drained";
    ASSERT_EQ(vkos::sendSome(p[1], "a", 1), 1);
    EXPECT_EQ(vkos::waitSocket(p[0], vkos::kReadable, 1000, &waker), vkos::kReadable);
    ::close(p[0]);
    ::close(p[1]);
}

TEST(VkosEvent, ManualAndAutoReset)
{
    vkos::Event manual(true);
    EXPECT_FALSE(manual.wait(0));
    std::thread t([&] { manual.set(); });
    EXPECT_TRUE(manual.wait(5000));
    EXPECT_TRUE(manual.wait(0)); // stays set
    t.join();
    vkos::Event autoReset(false);
    autoReset.set();
    EXPECT_TRUE(autoReset.wait(0));
    EXPECT_FALSE(autoReset.wait(0));
}

} // namespace

// Log files are their user's alone: made so whatever the file mode mask,
// narrowed when an earlier run left one readable, and appended to, never
// emptied.
TEST(VkosFiles, LogFilesAreTheUsersAlone)
{
    char tmpl[] = "/tmp/vkos_filesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const mode_t mask = umask(022);
    for (const bool throughStream : {false, true}) {
        for (const bool leftReadable : {false, true}) {
            const std::string path = dir + "/" + (throughStream ? "s" : "f") + (leftReadable ? "r" : "n") + ".log";
            if (leftReadable) {
                FILE* old = fopen(path.c_str(), "w");
                ASSERT_NE(old, nullptr);
                fputs("earlier\n", old);
                fclose(old);
                chmod(path.c_str(), 0644);
            }
            if (throughStream) {
                ASSERT_TRUE(vkos::prepareLogFile(path));
            } else {
                FILE* f = vkos::openLogFile(path);
                ASSERT_NE(f, nullptr);
                fputs("line\n", f);
                fclose(f);
            }
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
            const off_t expected = (leftReadable ? 8 : 0) + (throughStream ? 0 : 5);
            EXPECT_EQ(st.st_size, expected) << path;
        }
    }
    umask(mask);
    EXPECT_EQ(vkos::openLogFile(dir + "/missing/folder.log"), nullptr);
    EXPECT_FALSE(vkos::prepareLogFile(dir + "/missing/folder.log"));
    std::filesystem::remove_all(dir);
}

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

} // namespace

// Log folders are their user's alone: made so whatever the file mode mask,
// and an open folder an earlier run left is narrowed with its files; what a
// link points to is left as it is.
TEST(VkosFiles, LogFoldersAreTheUsersAlone)
{
    char tmpl[] = "/tmp/vkos_foldersXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const mode_t mask = umask(022);

    ASSERT_TRUE(vkos::makeLogFolder(dir + "/new/rtmp_logs/"));
    EXPECT_EQ(modeOf(dir + "/new"), 0700u);
    EXPECT_EQ(modeOf(dir + "/new/rtmp_logs"), 0700u);

    const std::string old = dir + "/qbmp_logs";
    ASSERT_EQ(mkdir(old.c_str(), 0755), 0);
    chmod(old.c_str(), 0755);
    FILE* f = fopen((old + "/2020-01-01.log").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    chmod((old + "/2020-01-01.log").c_str(), 0644);
    const std::string outside = dir + "/outside.txt";
    f = fopen(outside.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    chmod(outside.c_str(), 0644);
    ASSERT_EQ(symlink(outside.c_str(), (old + "/link.log").c_str()), 0);

    ASSERT_TRUE(vkos::makeLogFolder(old));
    EXPECT_EQ(modeOf(old), 0700u);
    EXPECT_EQ(modeOf(old + "/2020-01-01.log"), 0600u);
    EXPECT_EQ(modeOf(outside), 0644u);

    umask(mask);
    f = fopen((dir + "/plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_FALSE(vkos::makeLogFolder(dir + "/plain"));
    EXPECT_FALSE(vkos::makeLogFolder(""));
    std::filesystem::remove_all(dir);
}

// What is not a log folder of ours is left as it is: a link in the folder's
// place (used, not changed), a sticky shared folder and the working
// directory; a level that cannot be made is named.
TEST(VkosFiles, LogFoldersLeaveWhatIsNotTheirs)
{
    char tmpl[] = "/tmp/vkos_notoursXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    chmod(dir.c_str(), 0755);

    const std::string target = dir + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    chmod(target.c_str(), 0755);
    ASSERT_EQ(symlink(target.c_str(), (dir + "/linked").c_str()), 0);
    EXPECT_TRUE(vkos::makeLogFolder(dir + "/linked/"));
    EXPECT_EQ(modeOf(target), 0755u);

    const std::string shared = dir + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    chmod(shared.c_str(), 01777);
    EXPECT_TRUE(vkos::makeLogFolder(shared));
    EXPECT_EQ(modeOf(shared), 01777u);

    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_TRUE(vkos::makeLogFolder(dir));
    EXPECT_TRUE(vkos::makeLogFolder("."));
    std::filesystem::current_path(previous);
    EXPECT_EQ(modeOf(dir), 0755u);

    FILE* f = fopen((dir + "/plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    std::string failed;
    errno = 0;
    EXPECT_FALSE(vkos::makeLogFolder(dir + "/plain/sub/deeper", &failed));
    EXPECT_EQ(failed, dir + "/plain/sub");
    EXPECT_EQ(errno, ENOTDIR);
    std::filesystem::remove_all(dir);
}
