// The QMC_ face against the in-process stand-in RTMP server: events and
// their order, bounded close, the data time-out, custom data, the publish
// writers and the media server's QMS.* calls, H.265 in its tag forms.
#include "clip_tools.h"
#include "qmc_player_stream.h"
#include "qmc_publish_stream.h"
#include "recorder.h"
#include "rtmpserver/flv_tags.h"
#include "rtmpserver/rtmp_standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

using qmctest::Recorder;
using rtmptest::Received;
using vkrtmp::Amf0Value;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kWait = 15000;

int64_t nowMs()
{
    return vkos::monotonicMs();
}

class QmcApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::instance().install();
        Recorder::instance().clear();
    }
    void TearDown() override
    {
        handles.closeAll();
        peer.reset();
        server.reset();
        QMC_RegisterCallback(nullptr, nullptr);
        Recorder::instance().onEachData = nullptr;
        Recorder::instance().onEachEvent = nullptr;
        qmc::SetNameResolver(nullptr);
        qmc::RtmpPlayerStream::SetDataTimeoutMs(qmc::kPlayDataTimeoutMs);
        qmc::RtmpPublishStream::SetKeepAliveIntervalMs(qmc::kKeepAliveIntervalMs);
    }
    void startServer(rtmptest::ServerOptions o = {})
    {
        server.reset(new rtmptest::StandinServer(o));
        ASSERT_TRUE(server->start());
        url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live/cam01";
    }
    void* connect(int publish, int queue = 1 << 20)
    {
        return handles.connect(url, publish, queue, reinterpret_cast<void*>(0x77));
    }
    void close(void* h) { handles.close(h); }
    // A handle that is playing (or publishing) on the stand-in.
    void* open(int publish, rtmptest::ServerOptions o = {}, int queue = 1 << 20)
    {
        startServer(o);
        void* h = connect(publish, queue);
        EXPECT_TRUE(h);
        peer = server->waitForSession(kWait);
        EXPECT_TRUE(peer);
        EXPECT_TRUE(publish ? peer->waitPublishing(kWait) : peer->waitPlaying(kWait));
        EXPECT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTED, kWait));
        return h;
    }
    std::vector<int> codes(void* h) { return Recorder::instance().codes(h); }
    std::string lastText(void* h)
    {
        std::string t;
        for (const auto& e : Recorder::instance().allEvents())
            if (e.handle == h)
                t = e.text;
        return t;
    }

    std::unique_ptr<rtmptest::StandinServer> server;
    std::shared_ptr<rtmptest::Session> peer;
    std::string url;
    qmctest::Handles handles;
};

// ---- connection events ------------------------------------------------------

TEST_F(QmcApi, ConnectedThenDisconnectedOnClose)
{
    void* h = open(0);
    ASSERT_TRUE(h);
    close(h);
    // The last event came before QMC_Close returned; none after it.
    EXPECT_EQ(codes(h), (std::vector<int>{QMC_EVENTTYPE_CONNECTED, QMC_EVENTTYPE_DISCONNECTED}));
    EXPECT_TRUE(peer->waitForPeerClose(kWait));
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "x", 1, 0, 0), -1) << "a closed handle is unknown";
    for (const auto& e : Recorder::instance().allEvents())
        EXPECT_EQ(e.user, reinterpret_cast<void*>(0x77));
}

TEST_F(QmcApi, UnresolvableHostGivesConnectFailed)
{
    url = "rtmp://no-such-host.invalid/live/cam01";
    void* h = connect(0);
    ASSERT_TRUE(h);
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTFAILED, kWait));
    EXPECT_EQ(lastText(h), "");
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "x", 1, 0, 0), -1) << "idle after the failure";
    close(h);
    EXPECT_EQ(codes(h), (std::vector<int>{QMC_EVENTTYPE_CONNECTFAILED}));
}

TEST_F(QmcApi, ConnectLogHidesCredentials)
{
    const std::string dir = std::filesystem::absolute("qmc-logs").string();
    QMC_EnableLog(0, dir.c_str(), 0);
    url = "rtmp://viewer:pa55word@no-such-host.invalid/live?token=t0ken123/cam01";
    void* h = connect(0);
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTFAILED, kWait));
    close(h);
    QMC_EnableLog(5, dir.c_str(), 0);
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        text += rtmptest::readTextFile(f.path().string());
    EXPECT_NE(text.find("QMC_Connect(\"rtmp://***@no-such-host.invalid/live?token=***\",0,"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("pa55word"), std::string::npos);
    EXPECT_EQ(text.find("t0ken123"), std::string::npos);
}

// ---- handles and close ------------------------------------------------------

bool isCustomData(const Received& r)
{
    return r.msg.type == vkrtmp::kMsgAmf0Data && r.msg.payload.size() > 15
        && std::string(r.msg.payload.begin() + 3, r.msg.payload.begin() + 15) == "onCustomData";
}

bool gotData(void* h, int type)
{
    for (const auto& d : Recorder::instance().data)
        if (d.handle == h && d.type == type)
            return true;
    return false;
}

enum class OldEnd { ClosedByTheCaller, EndedByTheServer };

class QmcHandleNotReused : public QmcApi, public ::testing::WithParamInterface<OldEnd> {};

TEST_P(QmcHandleNotReused, OldHandleNeverReachesTheNewStream)
{
    void* a = open(0);
    ASSERT_TRUE(a);
    if (GetParam() == OldEnd::EndedByTheServer) {
        peer->close();
        ASSERT_TRUE(Recorder::instance().waitEvent(a, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED, kWait));
    } else {
        close(a);
    }
    void* b = connect(0);
    ASSERT_TRUE(b);
    peer = server->waitForSession(kWait);
    ASSERT_TRUE(peer && peer->waitPlaying(kWait));
    ASSERT_TRUE(Recorder::instance().waitEvent(b, QMC_EVENTTYPE_CONNECTED, kWait));
    EXPECT_NE(a, b);

    EXPECT_EQ(QMC_SendFrame(a, QMC_DATATYPE_CUSTOM, "old", 3, 0, 0), -1);
    close(a);
    QMC_Close(a);
    EXPECT_EQ(QMC_SendFrame(a, QMC_DATATYPE_CUSTOM, "old", 3, 0, 0), -1);

    // The new stream still plays and still sends, and saw no end.
    ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgAudio, 40, {0x72, 1, 2, 3}));
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return gotData(b, QMC_DATATYPE_G711A); }, kWait));
    EXPECT_EQ(QMC_SendFrame(b, QMC_DATATYPE_CUSTOM, "new", 3, 0, 0), 3);
    Received r;
    ASSERT_TRUE(peer->waitFor(isCustomData, kWait, &r));
    EXPECT_EQ(r.msg.payload, qmc::RtmpStreamBase::CustomDataMessage(reinterpret_cast<const uint8_t*>("new"), 3));
    for (const auto& m : peer->received())
        if (isCustomData(m))
            EXPECT_EQ(m.msg.payload, r.msg.payload) << "the old handle's data reached the new stream";
    EXPECT_EQ(codes(b), (std::vector<int>{QMC_EVENTTYPE_CONNECTED}));
}

INSTANTIATE_TEST_SUITE_P(Table, QmcHandleNotReused,
                         ::testing::Values(OldEnd::ClosedByTheCaller, OldEnd::EndedByTheServer),
                         [](const ::testing::TestParamInfo<OldEnd>& i) {
                             return i.param == OldEnd::ClosedByTheCaller ? "closed_by_the_caller"
                                                                         : "ended_by_the_server";
                         });

struct OwnCallbackCase {
    const char* name;
    int closeOnEvent;  // 0: in the data callback
    bool refuse;       // the server refuses the connect
    bool serverCloses; // the server drops the session after it started
    std::vector<int> events;
};

void PrintTo(const OwnCallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class QmcCloseFromOwnCallback : public QmcApi, public ::testing::WithParamInterface<OwnCallbackCase> {};

// Threads of this process with the given name (the play workers name theirs).
int threadsNamed(const std::string& name)
{
    int n = 0;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm = rtmptest::readTextFile((t.path() / "comm").string());
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        n += comm == name;
    }
    return n;
}

TEST_P(QmcCloseFromOwnCallback, ReturnsAndNothingOfTheHandleComesAfter)
{
    const OwnCallbackCase& c = GetParam();
    void* const closeMe = reinterpret_cast<void*>(0x5151);
    // Shared with the hooks, which may outlive this body until TearDown.
    // `freed` stands for the caller's context, released as soon as
    // QMC_Close returns; a callback that finds it freed would have read
    // freed memory.
    struct State {
        std::atomic<bool> returned{false};
        std::atomic<bool> freed{false};
        std::atomic<int> late{0};
        std::atomic<void*> handle{nullptr};
    };
    auto st = std::make_shared<State>();
    const int closeOnEvent = c.closeOnEvent;
    Recorder::instance().onEachEvent = [st, closeMe, closeOnEvent](const qmctest::EventCall& e) {
        if (e.user != closeMe)
            return;
        if (st->freed.load()) {
            ++st->late;
            return;
        }
        if (e.code == closeOnEvent && !st->returned.load()) {
            QMC_Close(e.handle);
            st->freed.store(true);
            st->returned.store(true);
        }
    };
    Recorder::instance().onEachData = [st, closeMe, closeOnEvent](const qmctest::DataCall& d) {
        if (d.handle != st->handle.load())
            return;
        if (st->freed.load()) {
            ++st->late;
            return;
        }
        if (closeOnEvent == 0 && !st->returned.load()) {
            QMC_Close(d.handle);
            st->freed.store(true);
            st->returned.store(true);
        }
    };
    rtmptest::ServerOptions o;
    if (c.refuse)
        o.connect = rtmptest::ConnectAnswer::Refuse;
    startServer(o);
    void* h = handles.connect(url, 0, 0, closeMe);
    ASSERT_TRUE(h);
    st->handle.store(h);
    peer = server->waitForSession(kWait);
    ASSERT_TRUE(peer);
    if (!c.refuse) {
        ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTED, kWait));
        if (c.closeOnEvent == 0)
            ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgAudio, 40, {0x72, 1, 2, 3}));
        if (c.serverCloses)
            peer->close();
    }
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return st->returned.load(); }, kWait));
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "x", 1, 0, 0), -1) << "the handle is gone";
    if (!c.refuse)
        EXPECT_TRUE(peer->waitForPeerClose(kWait));
    // The worker ends on its own: once no play worker is left, any late
    // callback of the handle would have come.
    const int64_t end = nowMs() + kWait;
    while (threadsNamed("qmc-play") > 0 && nowMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(threadsNamed("qmc-play"), 0) << "the closed handle's worker never ended";
    EXPECT_EQ(st->late.load(), 0) << "a callback of the handle ran after QMC_Close returned";
    EXPECT_EQ(codes(h), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmcCloseFromOwnCallback,
    ::testing::Values(
        OwnCallbackCase{"on_connected", QMC_EVENTTYPE_CONNECTED, false, false, {QMC_EVENTTYPE_CONNECTED}},
        OwnCallbackCase{"on_data", 0, false, false, {QMC_EVENTTYPE_CONNECTED}},
        OwnCallbackCase{"on_connect_failed", QMC_EVENTTYPE_CONNECTFAILED, true, false, {QMC_EVENTTYPE_CONNECTFAILED}},
        OwnCallbackCase{"on_exception_disconnected", QMC_EVENTTYPE_EXCEPTION_DISCONNECTED, false, true,
                        {QMC_EVENTTYPE_CONNECTED, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED}}),
    [](const ::testing::TestParamInfo<OwnCallbackCase>& i) { return std::string(i.param.name); });

// A name lookup that answers only when the test lets it (or after a long
// bound, so a close that waits for it shows as slow rather than hanging).
struct HangingLookup {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int entered = 0;
    int left = 0;
};

HangingLookup& hanging()
{
    static HangingLookup h;
    return h;
}

bool hangingResolve(const std::string&, uint32_t* addr)
{
    HangingLookup& l = hanging();
    std::unique_lock<std::mutex> g(l.m);
    ++l.entered;
    l.cv.notify_all();
    l.cv.wait_for(g, std::chrono::seconds(10), [&] { return l.released; });
    *addr = htonl(INADDR_LOOPBACK);
    ++l.left;
    l.cv.notify_all();
    return true;
}

TEST_F(QmcApi, CloseDoesNotWaitForANameLookup)
{
    HangingLookup& l = hanging();
    {
        std::lock_guard<std::mutex> g(l.m);
        l.entered = l.left = 0;
        l.released = false;
    }
    qmc::SetNameResolver(hangingResolve);
    startServer();
    url = "rtmp://camera.example:" + std::to_string(server->port()) + "/live/cam01";
    void* h = connect(0);
    ASSERT_TRUE(h);
    {
        std::unique_lock<std::mutex> g(l.m);
        ASSERT_TRUE(l.cv.wait_for(g, std::chrono::milliseconds(kWait), [&] { return l.entered == 1; }));
    }
    const int64_t t0 = nowMs();
    close(h);
    EXPECT_LT(nowMs() - t0, 500);
    EXPECT_EQ(codes(h), (std::vector<int>{QMC_EVENTTYPE_DISCONNECTED}));
    // The abandoned lookup now ends and writes its answer where only it
    // still looks.
    std::unique_lock<std::mutex> g(l.m);
    l.released = true;
    l.cv.notify_all();
    ASSERT_TRUE(l.cv.wait_for(g, std::chrono::milliseconds(kWait), [&] { return l.left == 1; }));
}

TEST_F(QmcApi, ResolvedNameConnects)
{
    HangingLookup& l = hanging();
    {
        std::lock_guard<std::mutex> g(l.m);
        l.entered = l.left = 0;
        l.released = true;
    }
    qmc::SetNameResolver(hangingResolve);
    startServer();
    url = "rtmp://camera.example:" + std::to_string(server->port()) + "/live/cam01";
    void* h = connect(0);
    ASSERT_TRUE(h);
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTED, kWait));
}

enum class CloseWhen { BeforeTheSocket, WhileTheServerIsSilent, WhileTheHandshakeIsUnanswered };

class QmcCloseWhileConnecting : public QmcApi, public ::testing::WithParamInterface<CloseWhen> {};

TEST_P(QmcCloseWhileConnecting, GivesDisconnectedWithinHalfASecond)
{
    rtmptest::ServerOptions o;
    o.connect = rtmptest::ConnectAnswer::Silent;
    startServer(o);
    int listenFd = -1;
    if (GetParam() == CloseWhen::WhileTheHandshakeIsUnanswered) {
        // A port that accepts (the kernel's backlog) but never speaks RTMP.
        uint16_t port = 0;
        listenFd = vkos::tcpListenLoopback(0, &port);
        url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/cam01";
    }
    void* h = connect(0);
    ASSERT_TRUE(h);
    if (GetParam() == CloseWhen::WhileTheServerIsSilent) {
        peer = server->waitForSession(kWait);
        ASSERT_TRUE(peer);
        ASSERT_TRUE(peer->waitForCommand("connect", kWait));
    }
    const int64_t t0 = nowMs();
    close(h);
    const int64_t took = nowMs() - t0;
    EXPECT_LT(took, 500);
    EXPECT_EQ(codes(h), (std::vector<int>{QMC_EVENTTYPE_DISCONNECTED}));
    vkos::closeSocket(listenFd);
}

INSTANTIATE_TEST_SUITE_P(Table, QmcCloseWhileConnecting,
                         ::testing::Values(CloseWhen::BeforeTheSocket, CloseWhen::WhileTheServerIsSilent,
                                           CloseWhen::WhileTheHandshakeIsUnanswered),
                         [](const ::testing::TestParamInfo<CloseWhen>& i) {
                             switch (i.param) {
                             case CloseWhen::BeforeTheSocket: return "before_the_socket";
                             case CloseWhen::WhileTheServerIsSilent: return "while_the_server_is_silent";
                             default: return "while_the_handshake_is_unanswered";
                             }
                         });

TEST_F(QmcApi, DataTimeoutEndsTheSession)
{
    qmc::RtmpPlayerStream::SetDataTimeoutMs(700);
    void* h = open(0);
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED, kWait));
    EXPECT_EQ(lastText(h), "data timeout");
    close(h);
    EXPECT_EQ(codes(h), (std::vector<int>{QMC_EVENTTYPE_CONNECTED, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED}))
        << "closing an ended session raises nothing";
}

struct EndCase {
    const char* name;
    Bytes garbage; // empty: the server closes the connection
};

class QmcSessionEnds : public QmcApi, public ::testing::WithParamInterface<EndCase> {};

TEST_P(QmcSessionEnds, ByItselfWithException)
{
    void* h = open(0);
    if (GetParam().garbage.empty())
        peer->close();
    else
        ASSERT_TRUE(peer->sendRaw(GetParam().garbage));
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED, kWait));
    EXPECT_EQ(lastText(h), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmcSessionEnds,
    ::testing::Values(EndCase{"garbage", {0xC9, 0xDE, 0xAD, 0xBE, 0xEF, 0xC9, 0xC9, 0xC9}},
                      EndCase{"oversized_message", {0x06, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x09, 1, 0, 0, 0}},
                      EndCase{"server_closes", {}}),
    [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

// ---- custom data ------------------------------------------------------------------

class QmcCustomData : public QmcApi, public ::testing::WithParamInterface<bool> {};

TEST_P(QmcCustomData, SentOnlyWhenTheServerSpeaksExtprotocol)
{
    const bool ext = GetParam();
    rtmptest::ServerOptions o;
    o.extprotocol = ext ? "qms1.0" : "";
    void* h = open(0, o);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, nullptr, 4, 0, 0), -1);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "abc", -1, 0, 0), -1);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "hello", 5, 0, 0), 5);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_H264, "\0\0\0\1e", 5, 0, 0), 5) << "a play handle sends no media";
    auto isCustom = [](const Received& r) {
        return r.msg.type == vkrtmp::kMsgAmf0Data && r.msg.payload.size() > 15
            && std::string(r.msg.payload.begin() + 3, r.msg.payload.begin() + 15) == "onCustomData";
    };
    if (ext) {
        Received r;
        ASSERT_TRUE(peer->waitFor(isCustom, kWait, &r));
        EXPECT_EQ(r.msg.payload, qmc::RtmpStreamBase::CustomDataMessage(reinterpret_cast<const uint8_t*>("hello"), 5));
    }
    // Custom data from the server arrives as type 32.
    const Bytes in = qmc::RtmpStreamBase::CustomDataMessage(reinterpret_cast<const uint8_t*>("{\"a\":2}"), 7);
    ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgAmf0Data, 0, in));
    ASSERT_TRUE(Recorder::instance().waitData(QMC_DATATYPE_CUSTOM, 1, kWait));
    const auto got = Recorder::instance().dataOf(QMC_DATATYPE_CUSTOM);
    EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), "{\"a\":2}");
    close(h);
    ASSERT_TRUE(peer->waitForPeerClose(kWait));
    if (!ext)
        for (const auto& r : peer->received())
            EXPECT_FALSE(isCustom(r)) << "custom data went to a server without extprotocol";
}

INSTANTIATE_TEST_SUITE_P(Table, QmcCustomData, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "with_extprotocol" : "without_extprotocol";
                         });

struct QueueBoundCase {
    const char* name;
    int size;     // bytes of each custom message
    int expected; // messages the queue takes while the worker is held up
};

void PrintTo(const QueueBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

int customMessageSize(int len)
{
    const Bytes payload(static_cast<size_t>(len), 'c');
    return static_cast<int>(qmc::RtmpStreamBase::CustomDataMessage(payload.data(), len).size());
}

class QmcCustomDataQueue : public QmcApi, public ::testing::WithParamInterface<QueueBoundCase> {};

TEST_P(QmcCustomDataQueue, IsBoundedWhileTheWorkerIsHeldInACallback)
{
    const QueueBoundCase& c = GetParam();
    const std::string dir = std::filesystem::absolute(std::string("qmc-queue-logs-") + c.name).string();
    std::filesystem::remove_all(dir);
    QMC_EnableLog(2, dir.c_str(), 0);
    void* h = open(0);
    // Shared with the hook, which may outlive this body until TearDown.
    struct Hold {
        std::mutex m;
        std::condition_variable cv;
        bool held = false, release = false;
    };
    auto hold = std::make_shared<Hold>();
    Recorder::instance().onEachData = [hold](const qmctest::DataCall& d) {
        if (d.type != QMC_DATATYPE_G711A)
            return;
        std::unique_lock<std::mutex> g(hold->m);
        hold->held = true;
        hold->cv.notify_all();
        // Far longer than the sends below take on a slow machine; the guard
        // lets go at once when the test ends early.
        hold->cv.wait_for(g, std::chrono::milliseconds(8 * kWait), [&] { return hold->release; });
    };
    struct Release {
        std::shared_ptr<Hold> hold;
        ~Release()
        {
            std::lock_guard<std::mutex> g(hold->m);
            hold->release = true;
            hold->cv.notify_all();
        }
    } releaseAtEnd{hold};
    ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgAudio, 40, {0x72, 1, 2, 3}));
    {
        std::unique_lock<std::mutex> g(hold->m);
        ASSERT_TRUE(hold->cv.wait_for(g, std::chrono::milliseconds(kWait), [&] { return hold->held; }));
    }
    const Bytes payload(static_cast<size_t>(c.size), 'c');
    constexpr int kPastTheBound = 20;
    int taken = 0, refused = 0;
    for (int i = 0; i < c.expected + kPastTheBound; ++i) {
        const int r = QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, payload.data(), c.size, 0, 0);
        if (r == c.size)
            ++taken;
        else if (r == 0)
            ++refused;
    }
    {
        std::lock_guard<std::mutex> g(hold->m);
        hold->release = true;
        hold->cv.notify_all();
    }
    EXPECT_EQ(taken, c.expected);
    EXPECT_EQ(refused, kPastTheBound);
    // Once the worker runs again the queue drains and takes messages again.
    Received last;
    ASSERT_TRUE(peer->waitFor(isCustomData, kWait, &last, static_cast<size_t>(taken)));
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "end", 3, 0, 0), 3);
    // The play read waits for a media message past the server's
    // acknowledgements, so one comes to let the worker send again.
    ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgAudio, 80, {0x72, 1, 2, 3}));
    ASSERT_TRUE(peer->waitFor(isCustomData, kWait, &last, static_cast<size_t>(taken) + 1))
        << [&] {
               size_t n = 0;
               for (const auto& r : peer->received())
                   n += isCustomData(r);
               std::string t = "custom messages received: " + std::to_string(n) + ", events:";
               for (int e : codes(h))
                   t += " " + std::to_string(e);
               return t;
           }();
    EXPECT_EQ(last.msg.payload, qmc::RtmpStreamBase::CustomDataMessage(reinterpret_cast<const uint8_t*>("end"), 3));
    close(h);
    QMC_EnableLog(5, dir.c_str(), 0);
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        text += rtmptest::readTextFile(f.path().string());
    size_t lines = 0;
    for (size_t at = text.find("custom data queue full"); at != std::string::npos;
         at = text.find("custom data queue full", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << "one line per stall";
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmcCustomDataQueue,
    ::testing::Values(QueueBoundCase{"many_small_messages", 64, static_cast<int>(qmc::kCustomQueueMaxItems)},
                      QueueBoundCase{"few_large_messages", 1 << 20,
                                     static_cast<int>(qmc::kCustomQueueMaxBytes / customMessageSize(1 << 20))},
                      QueueBoundCase{"largest_message_alone", static_cast<int>(vkrtmp::kMaxMessageSize) - 64, 1}),
    [](const ::testing::TestParamInfo<QueueBoundCase>& i) { return std::string(i.param.name); });

TEST_F(QmcApi, SendFrameWhileConnectingGivesZero)
{
    rtmptest::ServerOptions o;
    o.connect = rtmptest::ConnectAnswer::Silent;
    startServer(o);
    void* h = connect(0);
    peer = server->waitForSession(kWait);
    ASSERT_TRUE(peer && peer->waitForCommand("connect", kWait));
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_CUSTOM, "x", 1, 0, 0), 0);
}

// ---- publish ------------------------------------------------------------------------

const Bytes kKey = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80,
                    0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0, 0, 0, 1, 0x65, 0x88, 0x99};
const Bytes kInter = {0, 0, 0, 1, 0x41, 0x9A, 0x22};

bool isVideo(const Received& r)
{
    return r.msg.type == vkrtmp::kMsgVideo;
}

int sendBytes(void* h, int type, const Bytes& b, int ts)
{
    return QMC_SendFrame(h, type, b.data(), static_cast<int>(b.size()), ts, 0);
}

TEST_F(QmcApi, PublishQueueSizeMustNotBeNegative)
{
    startServer();
    EXPECT_EQ(QMC_Connect(url.c_str(), 1, -1, nullptr), nullptr);
    void* h = connect(1, 0);
    EXPECT_NE(h, nullptr);
}

TEST_F(QmcApi, PublishMetadataRecordLength)
{
    void* h = open(1);
    QMC_Metadata_t md = qmctest::sampleMetadata(1);
    const int size = static_cast<int>(sizeof md);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_METADATA, &md, size - 1, 0, 0), -1);
    QMC_Metadata_t h265x = qmctest::sampleMetadata(3);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_METADATA, &h265x, size, 0, 0), -1);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_METADATA, &md, size, 0, 0), size);
    Received r;
    ASSERT_TRUE(peer->waitFor([](const Received& m) { return m.msg.type == vkrtmp::kMsgAmf0Data; }, kWait, &r));
    std::vector<Amf0Value> values;
    ASSERT_EQ(vkrtmp::amf0ReadAll(r.msg.payload.data(), r.msg.payload.size(), &values), 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].text, "onMetaData");
    std::vector<std::string> names;
    for (const auto& p : values[1].props)
        names.push_back(p.first);
    EXPECT_EQ(names, (std::vector<std::string>{"copyright", "publisherver", "publisherinfo", "width", "height",
                                               "framerate", "videocodecid", "audiosamplerate", "audiosamplesize",
                                               "stereo", "audiocodecid", "audiochannels"}));
    EXPECT_EQ(values[1].prop("copyright")->text, "");
    EXPECT_EQ(values[1].prop("publisherver")->text, QMC_GetVersion());
    EXPECT_EQ(values[1].prop("videocodecid")->number, 7);
    EXPECT_EQ(values[1].prop("audiocodecid")->number, 7);
    EXPECT_EQ(values[1].prop("audiosamplesize")->number, 2);
}

TEST_F(QmcApi, PublishWithholdsMediaUntilAKeyFrameWithParameterSets)
{
    void* h = open(1);
    const Bytes early = {0xD5, 0xD5, 0xD5};
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_G711A, early, 0), 3);
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264, kInter, 0), static_cast<int>(kInter.size()));
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, kKey, 40), static_cast<int>(kKey.size()));
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264, kInter, 80), static_cast<int>(kInter.size()));
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, kKey, 120), static_cast<int>(kKey.size()));
    const Bytes late = {0x11, 0x22};
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_G711A, late, 130), 2);
    ASSERT_TRUE(peer->waitFor([](const Received& r) { return r.msg.type == vkrtmp::kMsgAudio; }, kWait));
    std::vector<Received> videos, audios;
    for (const auto& r : peer->received()) {
        if (isVideo(r))
            videos.push_back(r);
        if (r.msg.type == vkrtmp::kMsgAudio)
            audios.push_back(r);
    }
    ASSERT_EQ(audios.size(), 1u) << "the audio frame before the key frame was sent";
    EXPECT_EQ(audios[0].msg.payload, (Bytes{0x72, 0x11, 0x22}));
    EXPECT_EQ(audios[0].msg.timestamp, 130u);
    // One sequence header for the same SPS and PPS, then three frames.
    ASSERT_EQ(videos.size(), 4u);
    EXPECT_EQ(videos[0].msg.payload, (Bytes{0x17, 0x00, 0, 0, 0, 0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0x00, 0x05, 0x67,
                                            0x64, 0x00, 0x1F, 0xAC, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80}));
    EXPECT_EQ(videos[1].msg.payload, (Bytes{0x17, 0x01, 0, 0, 0, 0, 0, 0, 4, 0x65, 0x88, 0x84, 0x21, 0, 0, 0, 3, 0x65,
                                            0x88, 0x99}));
    EXPECT_EQ(videos[1].msg.timestamp, 40u);
    EXPECT_EQ(videos[2].msg.payload, (Bytes{0x27, 0x01, 0, 0, 0, 0, 0, 0, 3, 0x41, 0x9A, 0x22}));
    EXPECT_EQ(videos[3].msg.timestamp, 120u);
}

TEST_F(QmcApi, PublishRefusesMalformedFrames)
{
    void* h = open(1);
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, {0x65, 0x88, 0x84, 0x21}, 0), -1) << "no start code";
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, {0, 0, 1, 0x67, 0x64, 0, 0, 1, 0x68, 0xEE}, 0), -1)
        << "an SPS without profile and level";
    const Bytes bigSps = [] {
        Bytes b = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F};
        b.resize(1100, 0xAB);
        Bytes tail = {0, 0, 0, 1, 0x68, 0xEE, 0, 0, 0, 1, 0x65, 0x88};
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }();
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, bigSps, 0), 0) << "parameter sets past the header buffer";
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, kKey, 0), static_cast<int>(kKey.size()));
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_AAC_ADTS, {0xFF, 0xF1, 0x50}, 0), -1) << "shorter than an ADTS header";
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_AAC_ADTS_STRIPPED, {0xFF, 0xF0, 0x50, 0x80, 0x01, 0x7F, 0xFC, 0x21}, 0), -1)
        << "CRC header of 9 bytes in 8";
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_H264, nullptr, 10, 0, 0), -1);
}

TEST_F(QmcApi, PublishFirstAacFrameQueuesTheConfigToo)
{
    void* h = open(1);
    ASSERT_EQ(sendBytes(h, QMC_DATATYPE_H264_KEY, kKey, 0), static_cast<int>(kKey.size()));
    // ADTS without CRC: AAC LC, 44100 Hz (index 4), two channels; 3 bytes of data.
    const Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x5F, 0xFC, 0x21, 0x10, 0x04};
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_AAC_ADTS_STRIPPED, adts, 40), 9);
    EXPECT_EQ(sendBytes(h, QMC_DATATYPE_AAC_ADTS_STRIPPED, adts, 63), 3 + 7);
    auto isAudio = [](const Received& r) { return r.msg.type == vkrtmp::kMsgAudio; };
    Received cfg, f1, f2;
    ASSERT_TRUE(peer->waitFor(isAudio, kWait, &cfg, 1));
    ASSERT_TRUE(peer->waitFor(isAudio, kWait, &f1, 2));
    ASSERT_TRUE(peer->waitFor(isAudio, kWait, &f2, 3));
    EXPECT_EQ(cfg.msg.payload, (Bytes{0xAF, 0x00, 0x12, 0x10}));
    EXPECT_EQ(f1.msg.payload, (Bytes{0xAF, 0x01, 0x21, 0x10, 0x04}));
    EXPECT_EQ(f2.msg.timestamp, 63u);
}

Amf0Value obj(const std::string& name, Amf0Value v)
{
    Amf0Value o = Amf0Value::makeObject();
    o.set(name, std::move(v));
    return o;
}

bool isResult(const Received& r)
{
    return r.isCommand && r.cmd.name == "_result" && r.msg.streamId != 0;
}

TEST_F(QmcApi, ServerCallsAreAnsweredAndRaiseEvents)
{
    qmc::RtmpPublishStream::SetKeepAliveIntervalMs(300);
    void* h = open(1, {}, 0);
    auto call = [&](const char* name, double tid, Amf0Value arg) {
        ASSERT_TRUE(peer->sendCommand(vkrtmp::kCsidCommand, peer->streamId(),
                                      {Amf0Value::makeString(name), Amf0Value::makeNumber(tid),
                                       Amf0Value::makeNull(), std::move(arg)}));
    };
    size_t replies = 0;
    auto nextReply = [&](Received* r) { return peer->waitFor(isResult, kWait, r, ++replies); };

    call("QMS.KeepAlive", 5, obj("timestamp", Amf0Value::makeNumber(1234)));
    Received r;
    ASSERT_TRUE(nextReply(&r));
    EXPECT_EQ(r.msg.payload, qmc::RtmpPublishStream::TimestampReply(5, 1234));

    call("QMS.EnableVideo", 6, obj("enable", Amf0Value::makeBool(false)));
    ASSERT_TRUE(nextReply(&r));
    EXPECT_EQ(r.msg.payload, qmc::RtmpPublishStream::EnableReply(6, false));
    EXPECT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_VIDEO_DISABLED, kWait));
    // Nothing leaves the queue while video is off; a queue limit of 0 takes
    // one message and refuses the next.
    QMC_Metadata_t md = qmctest::sampleMetadata(1);
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_METADATA, &md, sizeof md, 0, 0), static_cast<int>(sizeof md));
    EXPECT_EQ(QMC_SendFrame(h, QMC_DATATYPE_METADATA, &md, sizeof md, 0, 0), -1);
    // Keep-alive calls come while video is off, numbered from 1.
    Received ka;
    ASSERT_TRUE(peer->waitForCommand("QMS.KeepAlive", kWait, &ka));
    EXPECT_EQ(ka.msg.payload, qmc::RtmpPublishStream::KeepAliveCall(1));

    call("QMS.InsertKeyframe", 7, Amf0Value::makeNull());
    ASSERT_TRUE(nextReply(&r));
    EXPECT_EQ(r.msg.payload, qmc::RtmpPublishStream::KeyFrameReply(7));
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_INSKEYFRAME, kWait));
    for (const auto& e : Recorder::instance().allEvents())
        if (e.code == QMC_EVENTTYPE_INSKEYFRAME)
            EXPECT_TRUE(e.textNull);
    // The reply came steps after the metadata was queued.
    for (const auto& m : peer->received())
        EXPECT_NE(m.msg.type, vkrtmp::kMsgAmf0Data) << "the queue was sent while video was off";

    call("QMS.Unknown", 8, Amf0Value::makeNull()); // ignored
    call("QMS.EnableVideo", 9, obj("enable", Amf0Value::makeBool(true)));
    ASSERT_TRUE(nextReply(&r));
    EXPECT_EQ(r.msg.payload, qmc::RtmpPublishStream::EnableReply(9, true));
    EXPECT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_VIDEO_ENABLED, kWait));
    // Video on again: the queued metadata goes out.
    EXPECT_TRUE(peer->waitFor([](const Received& m) { return m.msg.type == vkrtmp::kMsgAmf0Data; }, kWait));

    // A call without what it needs ends the session.
    call("QMS.KeepAlive", 10, Amf0Value::makeNull());
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED, kWait));
    EXPECT_EQ(codes(h), (std::vector<int>{QMC_EVENTTYPE_CONNECTED, QMC_EVENTTYPE_VIDEO_DISABLED,
                                          QMC_EVENTTYPE_INSKEYFRAME, QMC_EVENTTYPE_VIDEO_ENABLED,
                                          QMC_EVENTTYPE_EXCEPTION_DISCONNECTED}));
}

// ---- H.265 ---------------------------------------------------------------------------

class QmcHevc : public QmcApi, public ::testing::WithParamInterface<rtmptest::HevcTagForm> {};

TEST_P(QmcHevc, DecodesToTheSourcesFrames)
{
    const std::string clip = qmctest::clipsDir() + "/clip.h265";
    if (qmctest::clipsDir().empty() || qmctest::ffmpegProgram().empty())
        GTEST_SKIP() << "no clips or no ffmpeg";
    const auto aus = rtmptest::hevcAccessUnits(rtmptest::splitAnnexBUnits(qmctest::readBytes(clip)));
    ASSERT_GT(aus.size(), 20u);
    const auto tags = rtmptest::hevcTags(aus, GetParam());
    void* h = open(0);
    for (const auto& t : tags)
        ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgVideo, t.ts, t.body));
    const size_t frames = tags.size() - 1;
    ASSERT_TRUE(Recorder::instance().waitFor(
        [&] {
            size_t n = 0;
            for (const auto& d : Recorder::instance().data)
                n += d.type == QMC_DATATYPE_H265_KEY || d.type == QMC_DATATYPE_H265;
            return n >= frames;
        },
        kWait));
    close(h);
    Bytes dump;
    for (const auto& d : Recorder::instance().allData())
        if (d.type == QMC_DATATYPE_H265_KEY || d.type == QMC_DATATYPE_H265)
            dump.insert(dump.end(), d.data.begin(), d.data.end());
    const std::string dumpPath = std::filesystem::absolute("dump.h265").string();
    qmctest::writeBytes(dumpPath, dump);
    const auto want = qmctest::frameMd5(clip, "hevc");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(qmctest::frameMd5(dumpPath, "hevc"), want);
}

INSTANTIATE_TEST_SUITE_P(Forms, QmcHevc,
                         ::testing::Values(rtmptest::HevcTagForm::Id12Hvcc4, rtmptest::HevcTagForm::Id12Hvcc2,
                                           rtmptest::HevcTagForm::Id12AnnexB, rtmptest::HevcTagForm::Id13),
                         [](const ::testing::TestParamInfo<rtmptest::HevcTagForm>& i) {
                             switch (i.param) {
                             case rtmptest::HevcTagForm::Id12Hvcc4: return "id12_hvcc_four_byte_lengths";
                             case rtmptest::HevcTagForm::Id12Hvcc2: return "id12_hvcc_two_byte_lengths";
                             case rtmptest::HevcTagForm::Id12AnnexB: return "id12_annexb_header";
                             default: return "id13";
                             }
                         });

} // namespace
