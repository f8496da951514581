#include "interrupt_probe.h"
#include "qmc_socket_stream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qmc;

namespace {

int64_t elapsedSince(int64_t t0)
{
    return vkos::monotonicMs() - t0;
}

// A loopback listener and one connected socket stream.
class QmcSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listen = vkos::tcpListenLoopback(0, &m_port);
        ASSERT_GE(m_listen, 0);
    }
    void TearDown() override
    {
        vkos::closeSocket(m_peer);
        vkos::closeSocket(m_listen);
    }
    void connectStream(SimpleSocketStream& s)
    {
        ASSERT_EQ(s.CreateSocket(), 0);
        ASSERT_EQ(s.Connect("127.0.0.1", m_port), 0);
        m_peer = vkos::tcpAccept(m_listen, 5000);
        ASSERT_GE(m_peer, 0);
    }
    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};

TEST_F(QmcSocket, ClosedPeerGives1007)
{
    SimpleSocketStream s;
    connectStream(s);
    vkos::closeSocket(m_peer);
    char buf[16];
    size_t n = 99;
    EXPECT_EQ(s.Read(buf, sizeof buf, &n), QMC_ERROR_SOCKET_READ);
    EXPECT_EQ(n, 0u);
}

TEST_F(QmcSocket, NoDataGives1011AfterTheTimeOut)
{
    SimpleSocketStream s;
    connectStream(s);
    s.SetRecvTimeout(300000);
    char buf[16];
    size_t n = 0;
    const int64_t t0 = vkos::monotonicMs();
    EXPECT_EQ(s.Read(buf, sizeof buf, &n), QMC_ERROR_SOCKET_TIMEOUT);
    EXPECT_GE(elapsedSince(t0), 299);
    EXPECT_LT(elapsedSince(t0), 10000);
    EXPECT_TRUE(s.IsNeverTimeout(-1));
    EXPECT_FALSE(s.IsNeverTimeout(0));
}

TEST_F(QmcSocket, ReadFullyCountsEachByteOnce)
{
    SimpleSocketStream s;
    connectStream(s);
    std::thread sender([this] {
        std::vector<uint8_t> part(512, 0x5A);
        for (int i = 0; i < 3; ++i)
            vkos::sendAll(m_peer, part.data(), part.size(), 5000);
    });
    std::vector<uint8_t> buf(1536);
    size_t n = 0;
    EXPECT_EQ(s.ReadFully(buf.data(), buf.size(), &n), 0);
    sender.join();
    EXPECT_EQ(n, 1536u);
    EXPECT_EQ(s.GetRecvBytes(), 1536);
    EXPECT_EQ(buf[1535], 0x5A);
}

TEST_F(QmcSocket, WriteToClosedPeerGives1009WithoutSignal)
{
    SimpleSocketStream s;
    connectStream(s);
    vkos::closeSocket(m_peer);
    std::vector<uint8_t> block(65536, 1);
    int r = 0;
    for (int i = 0; i < 200 && r == 0; ++i) {
        size_t n = 0;
        r = s.Write(block.data(), block.size(), &n);
    }
    EXPECT_EQ(r, QMC_ERROR_SOCKET_WRITE);
    EXPECT_GT(s.GetSendBytes(), 0);
}

TEST_F(QmcSocket, InterruptDuringReadEndsItAtOnce)
{
    auto flag = std::make_shared<InterruptFlag>();
    SimpleSocketStream s(flag);
    connectStream(s);
    const auto r = qmctest::interruptDuring(*flag, [&] {
        char buf[16];
        size_t n = 0;
        return s.Read(buf, sizeof buf, &n); // default time-out: 30 s
    });
    EXPECT_EQ(r.result, QMC_ERROR_SOCKET_TIMEOUT);
    // The waker ends the wait at once; 200 ms is the promise, the rest is
    // room for a busy machine.
    EXPECT_LT(r.msAfterStop, 1000);
    // Sticky: every later operation ends the same way.
    size_t n = 0;
    char c = 0;
    EXPECT_EQ(s.Write(&c, 1, &n), QMC_ERROR_SOCKET_TIMEOUT);
    EXPECT_EQ(s.WaitReadable(5000), -QMC_ERROR_SOCKET_TIMEOUT);
}

TEST_F(QmcSocket, InterruptBeforeTheSocketExistsFailsTheConnectAtOnce)
{
    auto flag = std::make_shared<InterruptFlag>();
    flag->Set();
    SimpleSocketStream first(flag);
    EXPECT_EQ(first.CreateSocket(), QMC_ERROR_SOCKET_TIMEOUT);
    // A new socket stream of the same session still sees the stop.
    SimpleSocketStream second(flag);
    const int64_t t0 = vkos::monotonicMs();
    EXPECT_EQ(second.Connect("127.0.0.1", m_port), QMC_ERROR_SOCKET_TIMEOUT);
    EXPECT_LT(elapsedSince(t0), 1000);
    EXPECT_LT(vkos::tcpAccept(m_listen, 0), 0); // no connection was made
}

TEST_F(QmcSocket, NoDescriptorLeftGives1000)
{
    SimpleSocketStream s;
    ASSERT_EQ(s.CreateSocket(), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowest); // no descriptor left
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int r = s.Connect("127.0.0.1", m_port);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(r, QMC_ERROR_SOCKET_CREATE);
}

// A listener whose accept queue is full, so a further connect is never
// answered.
class DeafListener {
public:
    DeafListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_fd, 0) != 0)
            return;
        socklen_t len = sizeof sa;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        for (int i = 0; i < 16; ++i) {
            int err = 0;
            const int c = vkos::tcpConnect("127.0.0.1", port, 300, &err);
            if (c < 0) {
                deaf = err == ETIMEDOUT;
                return;
            }
            m_fillers.push_back(c);
        }
    }
    ~DeafListener()
    {
        for (int& c : m_fillers)
            vkos::closeSocket(c);
        vkos::closeSocket(m_fd);
    }
    uint16_t port = 0;
    bool deaf = false;

private:
    int m_fd = -1;
    std::vector<int> m_fillers;
};

TEST(QmcSocketConnect, UnansweredConnectEndsAtTheLoweredLimit)
{
    DeafListener deaf;
    if (!deaf.deaf)
        GTEST_SKIP() << "the loopback listener answered every connect";
    SimpleSocketStream s;
    s.SetConnectTimeoutMs(500);
    ASSERT_EQ(s.CreateSocket(), 0);
    const int64_t t0 = vkos::monotonicMs();
    EXPECT_EQ(s.Connect("127.0.0.1", deaf.port), QMC_ERROR_SOCKET_CONNECT);
    EXPECT_GE(elapsedSince(t0), 480);
    EXPECT_LT(elapsedSince(t0), 10000);
}

TEST(QmcSocketConnect, InterruptEndsAnUnansweredConnect)
{
    DeafListener deaf;
    if (!deaf.deaf)
        GTEST_SKIP() << "the loopback listener answered every connect";
    auto flag = std::make_shared<InterruptFlag>();
    SimpleSocketStream s(flag); // the default 30 s limit
    ASSERT_EQ(s.CreateSocket(), 0);
    const auto r = qmctest::interruptDuring(*flag, [&] { return s.Connect("127.0.0.1", deaf.port); });
    EXPECT_EQ(r.result, QMC_ERROR_SOCKET_TIMEOUT);
    EXPECT_LT(r.msAfterStop, 1000);
}

} // namespace
