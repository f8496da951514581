// A stand-in server that answers with what no honest server sends: the
// client's heap stays a small multiple of what arrived, and running out of
// memory on a worker ends that stream with its failure event, never the
// process. The heap is counted by this program's own operator new.
#include "recorder.h"
#include "rtmpserver/rtmp_standin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QMC_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QMC_TEST_SANITIZED 1
#endif

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
// Allocations of at least this many bytes on a qmc worker fail (0: none).
std::atomic<size_t> g_failWorkerAllocsFrom{0};

bool onQmcWorker()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return strncmp(name, "qmc-", 4) == 0;
}

} // namespace

#ifndef QMC_TEST_SANITIZED
// Each block carries its size in front, so the live total stays exact.
constexpr size_t kHeader = alignof(std::max_align_t);

void* operator new(size_t size)
{
    const size_t trap = g_failWorkerAllocsFrom.load(std::memory_order_relaxed);
    if (trap && size >= trap && onQmcWorker())
        throw std::bad_alloc();
    auto* p = static_cast<unsigned char*>(malloc(size + kHeader));
    if (!p)
        throw std::bad_alloc();
    memcpy(p, &size, sizeof size);
    const int64_t live = g_live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p + kHeader;
}

void operator delete(void* q) noexcept
{
    if (!q)
        return;
    auto* p = static_cast<unsigned char*>(q) - kHeader;
    size_t size;
    memcpy(&size, p, sizeof size);
    g_live.fetch_sub(static_cast<int64_t>(size));
    free(p);
}

void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete[](void* q) noexcept
{
    operator delete(q);
}
void operator delete(void* q, size_t) noexcept
{
    operator delete(q);
}
void operator delete[](void* q, size_t) noexcept
{
    operator delete(q);
}
#endif

namespace {

using qmctest::Recorder;
using Bytes = std::vector<uint8_t>;

constexpr int kWait = 20000;

void putString(Bytes* b, const std::string& s)
{
    b->push_back(0x02);
    b->push_back(static_cast<uint8_t>(s.size() >> 8));
    b->push_back(static_cast<uint8_t>(s.size()));
    b->insert(b->end(), s.begin(), s.end());
}

void putNumber(Bytes* b, double d)
{
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    b->push_back(0x00);
    for (int i = 7; i >= 0; --i)
        b->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void putBe32(Bytes* b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// "_result", 1, then a strict array of one-byte nulls filling the largest
// message the client accepts.
Bytes strictArrayAnswer()
{
    Bytes b;
    putString(&b, "_result");
    putNumber(&b, 1);
    const uint32_t count = vkrtmp::kMaxMessageSize - static_cast<uint32_t>(b.size()) - 5;
    b.push_back(0x0A);
    putBe32(&b, count);
    b.resize(b.size() + count, 0x05);
    return b;
}

// "_result", 1, then an object holding one long string of n bytes: a
// well-formed answer, only large.
Bytes longStringAnswer(uint32_t n)
{
    Bytes b;
    putString(&b, "_result");
    putNumber(&b, 1);
    b.push_back(0x03);
    b.insert(b.end(), {0x00, 0x04, 'n', 'o', 't', 'e', 0x0C});
    putBe32(&b, n);
    b.resize(b.size() + n, 'x');
    b.insert(b.end(), {0x00, 0x00, 0x09});
    return b;
}

class QmcHostileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::instance().install();
        Recorder::instance().clear();
    }
    void TearDown() override
    {
        g_failWorkerAllocsFrom.store(0);
        handles.closeAll();
        peer.reset();
        server.reset();
        QMC_RegisterCallback(nullptr, nullptr);
    }
    void startServer(rtmptest::ServerOptions o)
    {
        server.reset(new rtmptest::StandinServer(o));
        ASSERT_TRUE(server->start());
        url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live/cam01";
    }

    std::unique_ptr<rtmptest::StandinServer> server;
    std::shared_ptr<rtmptest::Session> peer;
    std::string url;
    qmctest::Handles handles;
};

TEST_F(QmcHostileServer, StrictArrayOfEightMegabytesCostsLittleMemory)
{
    rtmptest::ServerOptions o;
    o.chunkSize = 65536;
    o.connectAnswerBody = strictArrayAnswer();
    startServer(o);
    const int64_t before = g_live.load();
    g_peak.store(before);
    void* h = handles.connect(url, 0, 0, nullptr);
    ASSERT_TRUE(h);
    ASSERT_TRUE(Recorder::instance().waitFor(
        [&] {
            for (const auto& e : Recorder::instance().events)
                if (e.handle == h)
                    return true;
            return false;
        },
        kWait));
    const int64_t grew = g_peak.load() - before;
    // An answer that cannot be read ends the connect.
    EXPECT_EQ(Recorder::instance().codes(h), (std::vector<int>{QMC_EVENTTYPE_CONNECTFAILED}));
#ifdef QMC_TEST_SANITIZED
    (void)grew;
    GTEST_SKIP() << "the heap is counted only without a sanitizer";
#else
    // The answer itself is 8 MiB, held by the server and the client; the
    // value tree it announces would be some 900 MB.
    RecordProperty("peak_heap_growth_bytes", std::to_string(grew));
    printf("peak heap growth: %.1f MB\n", grew / 1e6);
    EXPECT_LT(grew, 100 * 1000 * 1000) << "peak heap growth " << grew;
#endif
}

struct OutOfMemoryCase {
    const char* name;
    bool duringConnect; // else while playing
    int expectedEvent;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class QmcWorkerOutOfMemory : public QmcHostileServer, public ::testing::WithParamInterface<OutOfMemoryCase> {};

TEST_P(QmcWorkerOutOfMemory, EndsOnlyThatStreamWithItsFailureEvent)
{
#ifdef QMC_TEST_SANITIZED
    GTEST_SKIP() << "allocations are failed by this program's own operator new";
#endif
    const OutOfMemoryCase& c = GetParam();
    rtmptest::ServerOptions o;
    o.chunkSize = 65536;
    if (c.duringConnect)
        o.connectAnswerBody = longStringAnswer(2 * 1024 * 1024);
    startServer(o);
    void* other = handles.connect(url, 0, 0, nullptr);
    ASSERT_TRUE(other);
    std::shared_ptr<rtmptest::Session> otherPeer = server->waitForSession(kWait);
    ASSERT_TRUE(otherPeer);
    ASSERT_TRUE(otherPeer->waitPlaying(kWait));
    ASSERT_TRUE(Recorder::instance().waitEvent(other, QMC_EVENTTYPE_CONNECTED, kWait));

    // From now on no worker gets a block of 1 MiB or more.
    g_failWorkerAllocsFrom.store(1024 * 1024);
    void* h = handles.connect(url, 0, 0, nullptr);
    ASSERT_TRUE(h);
    peer = server->waitForSession(kWait);
    ASSERT_TRUE(peer);
    if (!c.duringConnect) {
        ASSERT_TRUE(peer->waitPlaying(kWait));
        ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTED, kWait));
        // A video message of 2 MiB: its payload cannot be held. The client
        // may end the stream and hang up before the server has sent it all,
        // so the send itself may fail; the event below is what counts.
        Bytes tag = {0x27, 0x01, 0, 0, 0};
        tag.resize(2 * 1024 * 1024, 0);
        (void)peer->sendTag(vkrtmp::kMsgVideo, 40, tag);
    }
    ASSERT_TRUE(Recorder::instance().waitEvent(h, c.expectedEvent, kWait));
    g_failWorkerAllocsFrom.store(0);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "x", 1, 0, 0), -1) << "the stream has ended";

    {
        // The other stream still plays.
        ASSERT_TRUE(otherPeer->sendTag(vkrtmp::kMsgAudio, 80, {0x72, 1, 2, 3}));
        ASSERT_TRUE(Recorder::instance().waitFor(
            [&] {
                for (const auto& d : Recorder::instance().data)
                    if (d.handle == other && d.type == QMC_DATATYPE_G711A)
                        return true;
                return false;
            },
            kWait));
        EXPECT_EQ(Recorder::instance().codes(other), (std::vector<int>{QMC_EVENTTYPE_CONNECTED}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QmcWorkerOutOfMemory,
                         ::testing::Values(OutOfMemoryCase{"while_reading_the_connect_answer", true,
                                                           QMC_EVENTTYPE_CONNECTFAILED},
                                           OutOfMemoryCase{"while_playing", false,
                                                           QMC_EVENTTYPE_EXCEPTION_DISCONNECTED}),
                         [](const ::testing::TestParamInfo<OutOfMemoryCase>& i) { return std::string(i.param.name); });

} // namespace
