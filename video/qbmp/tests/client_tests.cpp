// The client against the in-process stand-in server on loopback: handshake,
// notifications, requests, heartbeats, time-outs, frames, bad input.
#include "qbmp_connection.h"
#include "qbmp_manager.h"
#include "qbmp_tuning.h"
#include "qbmpserver/standin_server.h"
#include "qbmp_bytes.h"
#include "qbmp_sdk/qbmp_sdk.h"
#include "vkos/vkos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace qbmp_sdk;
using namespace qbmptest;

namespace {

// Milliseconds. An upper limit for one wait, not a delay: waits end as soon as their condition
// holds, so a passing test rarely comes near it.
constexpr int kWait = 5000;

// One notification of any of the three kinds, flattened so that a single list keeps their common
// order. An event fills a[0] with its value, a command fills all six words of a, and a data
// notification fills bytes, meta, ts and attr. Fields a kind does not use stay zero, because the
// callbacks start from an empty Note.
struct Note {
    int what; // 0 event, 1 command, 2 data
    int code;
    int a[6];
    std::vector<uint8_t> bytes;
    bool meta;
    // Copied from the callback when meta is true, otherwise left zeroed.
    QbmpStreamMeta m;
    uint64_t ts;
    int attr;
    std::thread::id thread;
};

// Collects every notification of a connection.
struct Recorder {
    // Guards notes, which the library's worker threads append to while the test thread reads. The
    // hook is not guarded, so it has to be set before a connection can raise notifications.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Note> notes;
    // Runs on the notifying thread, before the note is stored and without mu held. A hook that
    // blocks therefore stalls the worker itself, while the test thread can still read the list.
    std::function<void(const Note&)> hook;

    void add(Note n)
    {
        // Stamped here because add runs inside the callback, so this is the thread the library
        // called from.
        n.thread = std::this_thread::get_id();
        if (hook)
            hook(n);
        std::lock_guard<std::mutex> g(mu);
        notes.push_back(std::move(n));
        cv.notify_all();
    }
    // The predicate is checked once before any waiting, so notes that came in earlier count too.
    // It runs with mu held and must not call other methods of the recorder, since the mutex is not
    // recursive. Gives false when the time runs out.
    bool waitFor(const std::function<bool(const std::vector<Note>&)>& pred, int ms = kWait)
    {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(notes); });
    }
    // Searches the whole history, not just new notes. A second wait for a code that was already
    // seen returns at once, so this cannot prove that an event came twice; tests compare events()
    // for that.
    bool waitEvent(int code, int ms = kWait)
    {
        return waitFor([code](const std::vector<Note>& v) {
            for (const auto& n : v)
                if (n.what == 0 && n.code == code)
                    return true;
            return false;
        }, ms);
    }
    // Copies the first match while the lock is held, so out stays valid when more notes arrive and
    // the vector reallocates. On a time-out out is left untouched.
    bool waitCmd(int code, Note* out = nullptr)
    {
        return waitFor([&](const std::vector<Note>& v) {
            for (const auto& n : v)
                if (n.what == 1 && n.code == code) {
                    if (out)
                        *out = n;
                    return true;
                }
            return false;
        });
    }
    size_t dataCount()
    {
        std::lock_guard<std::mutex> g(mu);
        size_t c = 0;
        for (const auto& n : notes)
            c += n.what == 2;
        return c;
    }
    // The event codes in order of arrival. Comparing the full list, rather than waiting for one
    // code, also catches an extra, repeated or misplaced event.
    std::vector<int> events()
    {
        std::lock_guard<std::mutex> g(mu);
        std::vector<int> e;
        for (const auto& n : notes)
            if (n.what == 0)
                e.push_back(n.code);
        return e;
    }
    // Gives a copy, so a test can check notes one by one without holding the lock against the
    // worker.
    std::vector<Note> snapshot()
    {
        std::lock_guard<std::mutex> g(mu);
        return notes;
    }
};

// The three callbacks share one pattern: user is the Recorder handed over when connecting, and
// each call becomes one Note in it.
void onEvent(QBMP_HANDLE, int code, int value, void* user)
{
    Note n{};
    n.what = 0;
    n.code = code;
    n.a[0] = value;
    static_cast<Recorder*>(user)->add(std::move(n));
}

void onCmd(QBMP_HANDLE, int code, int a1, int a2, int a3, int a4, int a5, int a6, void* user)
{
    Note n{};
    n.what = 1;
    n.code = code;
    const int a[6] = {a1, a2, a3, a4, a5, a6};
    std::copy(a, a + 6, n.a);
    static_cast<Recorder*>(user)->add(std::move(n));
}

void onData(QBMP_HANDLE, int kind, const void* data, int length, uint32_t lo, uint32_t hi, int attr,
            const QbmpStreamMeta* meta, void* user)
{
    Note n{};
    n.what = 2;
    n.code = kind;
    // The payload is copied during the callback, so later checks do not depend on how long the
    // library keeps its buffer.
    n.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    n.meta = meta != nullptr;
    if (meta)
        n.m = *meta;
    // Joins the two halves of the timestamp: hi 1 and lo 8 give 0x100000008.
    n.ts = (uint64_t(hi) << 32) | lo;
    n.attr = attr;
    static_cast<Recorder*>(user)->add(std::move(n));
}

// Notifications a connection holds for its registration (0 once it is gone).
size_t heldCount(QBMP_HANDLE h)
{
    size_t n = 0;
    QbmpManager::instance().withConnection(h, [&](QbmpEndpoint& c) { n = c.heldCount(); });
    return n;
}

// Number of times the worker has waited with reading paused. Like heldCount it gives 0 when the
// lambda does not run, so a loop waiting for a nonzero value needs its own deadline.
uint64_t pausedWaits(QBMP_HANDLE h)
{
    uint64_t n = 0;
    QbmpManager::instance().withConnection(h, [&](QbmpEndpoint& c) { n = c.pausedWaits(); });
    return n;
}

// CPU time, in clock ticks, used so far by this process's QBMP workers.
long workerCpuTicks()
{
    // On Linux each directory under /proc/self/task is one thread of the process. Threads that
    // have ended are no longer listed and drop out of the sum, so a difference of two calls means
    // something only while the same workers live. Gives -1 when the directory cannot be opened.
    long ticks = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        // The workers are told from the test's own threads and the server's by thread name alone.
        // Renaming the worker thread would make this sum 0 and the CPU check pass without
        // measuring anything.
        if (name != "qbmp-worker")
            continue;
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // The thread name stands in parentheses and may itself contain spaces or a closing one, so
        // the fields are counted from the last ')'. An empty line, left when the thread ended in
        // between, has none and is skipped.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the name: state, then fields 4 to 13, then utime and stime.
        std::istringstream in(stat.substr(close + 2));
        std::string field;
        // Eleven reads, for fields 3 to 13, leave the stream just before utime, which is field 14,
        // and stime, field 15.
        for (int i = 3; i <= 13; ++i)
            in >> field;
        long utime = 0, stime = 0;
        in >> utime >> stime;
        ticks += utime + stime;
    }
    closedir(d);
    return ticks;
}

// Codec and picture size are fixed, so the frame rate is the one thing a test can change in the
// stream information.
QbmpStreamMeta videoMeta(double fps = 25.0)
{
    QbmpStreamMeta m{};
    m.video_codec = 1;
    m.width = 640;
    m.height = 360;
    m.fps = fps;
    return m;
}

// Starts the library before each test and shuts it down afterwards. Connections made through
// connect() report to rec unless a test leaves out the registration.
class Client : public testing::Test {
protected:
    void SetUp() override
    {
        QBMP_EnableLog(nullptr, 1, 2, nullptr);
        ASSERT_EQ(QBMP_Init(0x10000), 0);
    }
    void TearDown() override
    {
        // Shut down before the tuning is restored, because the values are read at the moment of
        // use and live connections would pick up the change. It also comes before rec is
        // destroyed, so no worker is left to call into it.
        QBMP_UnInit();
        QbmpTuning& t = qbmpTuning();
        // The tuning object is shared by the whole process, so a value lowered by one test would
        // carry over to the next. These are the fields the tests change, set back to the defaults
        // of qbmp_tuning.h; a test that changes another field needs a line here too.
        t.handshake_timeout_ms = 20000;
        t.io_timeout_ms = 20000;
        t.ping_period_ms = 0;
        t.hold_wait_ms = 20000;
        t.hold_max_bytes = 16u << 20;
    }
    // Role 1 is the receiver and 0 the sender. With reg false the handle is returned unregistered,
    // which lets a test see what the connection holds back until then. The result is null when
    // connecting fails, and nothing is registered in that case.
    QBMP_HANDLE connect(StandinServer& s, int role = 1, const std::string& mode = "live", bool reg = true)
    {
        QBMP_HANDLE h = QBMP_ConnectWithPublicKey(role, s.address(mode).c_str(), "PEM", nullptr, &rec);
        if (h && reg)
            QBMP_RegisteCallback(h, onEvent, onCmd, onData);
        return h;
    }
    // A member and not a local of the test, so it outlives the test body and still exists when
    // TearDown closes connections that are left open.
    Recorder rec;
};

TEST_F(Client, HandshakeCarriesAddressAndKeyAndRaisesEventOne)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server);
    ASSERT_NE(h, nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(s && s->waitForHandshake(kWait));
    const auto hs = s->handshake();
    EXPECT_EQ(hs.mode, "live");
    EXPECT_EQ(hs.stream_name, "cam1");
    EXPECT_EQ(hs.token, "secret");
    EXPECT_EQ(hs.role, 1);
    EXPECT_EQ(hs.public_key, "PEM");
    EXPECT_EQ(hs.encrypt_method, "");
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    // Index 0 exists because the wait above succeeded. The first note serves for the check, as
    // notes are stamped with the thread that raised them.
    EXPECT_NE(rec.snapshot()[0].thread, std::this_thread::get_id()) << "callbacks run on the worker";
}

// The facade connects first and registers after; the worker may have had
// the answer (and a first key frame) by then. Nothing may be lost.
TEST_F(Client, NotificationsBeforeRegistrationAreDeliveredInOrder)
{
    StandinServer server;
    // Set before start(), so it is in place when the first session appears. The frame and the
    // event follow the handshake answer directly, which makes three notifications while nobody has
    // registered.
    server.setOnEstablished([](Session& s) {
        const uint8_t key[] = {0, 0, 0, 1, 0x65, 1};
        s.sendFrame(QBMP_DATA_VIDEO_KEY, key, sizeof key, 0, videoMeta());
        s.sendMessage(QBMP_MSG_EVENT_FIRST + 5, R"({"event":9})");
    });
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server, 1, "live", false);
    ASSERT_NE(h, nullptr);
    // Wait until the worker holds all three before registering.
    const int64_t deadline = vkos::monotonicMs() + kWait;
    while (heldCount(h) < 3 && vkos::monotonicMs() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(heldCount(h), 3u);
    // Registration releases what was held. The checks below go by position, so a change of order
    // fails even if all three arrive.
    QBMP_RegisteCallback(h, onEvent, onCmd, onData);
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) { return v.size() >= 3; }));
    const auto n = rec.snapshot();
    EXPECT_EQ(n[0].what, 0);
    EXPECT_EQ(n[0].code, QBMP_EVENT_HANDSHAKE_OK);
    EXPECT_EQ(n[1].what, 2);
    EXPECT_EQ(n[1].code, QBMP_DATA_VIDEO_KEY);
    EXPECT_TRUE(n[1].meta) << "the first key frame carries the stream information";
    EXPECT_EQ(n[1].m.width, 640);
    EXPECT_EQ(n[2].what, 0);
    EXPECT_EQ(n[2].code, QBMP_EVENT_STREAM_STOPPED);
    // The value comes from the message's JSON, while the event code checked above comes from the
    // message type.
    EXPECT_EQ(n[2].a[0], 9);
}

// Past the hold limit the worker stops reading until the caller registers.
// While it waits it must sleep, not poll a socket that stays readable.
TEST_F(Client, PausedReadingUsesNoCpuAndLosesNothing)
{
    constexpr size_t kFrameBytes = 64 * 1024;
    constexpr int kFrames = 32; // 2 MiB: far more than is held, so the socket stays readable
    // One byte less than four frames. Three frames are 196608 bytes and stay below the limit of
    // 262143; the fourth brings at least 262144 and passes it. It is set before connecting, so it
    // applies from the first notification.
    qbmpTuning().hold_max_bytes = 4 * kFrameBytes - 1;
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server, 1, "live", false);
    ASSERT_NE(h, nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(s);
    // Frames only after the handshake answer: the client takes the first
    // message for the answer.
    const int64_t answered = vkos::monotonicMs() + 4 * kWait;
    while (heldCount(h) < 1 && vkos::monotonicMs() < answered)
        std::this_thread::yield();
    ASSERT_EQ(heldCount(h), 1u) << "the handshake event is held";
    std::atomic<int> sent{0};
    // Sending has its own thread because it can block: once the client stops reading, the socket
    // buffers fill and sendFrame may not return until registration lets reading go on.
    std::thread sender([&] {
        std::vector<uint8_t> f(kFrameBytes);
        for (int i = 0; i < kFrames; ++i) {
            // Each frame is filled with its own index, so the first and last byte show later
            // whether two frames were mixed or swapped.
            std::fill(f.begin(), f.end(), uint8_t(i));
            if (!s->sendFrame(QBMP_DATA_VIDEO_P, f.data(), f.size(), uint64_t(i), videoMeta()))
                break;
            ++sent;
        }
    });
    // The handshake event and four frames are past the limit. The count is
    // taken once the worker has paused: one receive may bring many frames,
    // and a slow worker is still taking them in when the fifth is held.
    const int64_t deadline = vkos::monotonicMs() + 4 * kWait;
    while (pausedWaits(h) == 0 && vkos::monotonicMs() < deadline)
        std::this_thread::yield();
    ASSERT_GT(pausedWaits(h), 0u) << "reading never paused";
    ASSERT_GE(heldCount(h), 5u);
    // The worker has paused by now, so this number has to stay the same over the measuring span.
    const size_t held = heldCount(h);
    const long before = workerCpuTicks();
    ASSERT_GE(before, 0);
    // The measuring span itself, not a wait for something to happen.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long used = workerCpuTicks() - before;
    RecordProperty("worker_cpu_ms_in_2s", int(used * 1000 / sysconf(_SC_CLK_TCK)));
    // A tenth of a second of CPU in two seconds. At 100 ticks per second the limit is 10 ticks; a
    // worker spinning on the readable socket would use far more.
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 10) << "ticks of worker CPU in 2 s of paused reading";
    EXPECT_EQ(heldCount(h), held) << "nothing read while paused";

    QBMP_RegisteCallback(h, onEvent, onCmd, onData);
    // One handshake event and 32 frames make 33 notes. The longer limit covers the frames still
    // waiting in the sockets and in the sender thread.
    EXPECT_TRUE(rec.waitFor([&](const std::vector<Note>& v) { return v.size() >= size_t(kFrames) + 1; }, 4 * kWait));
    // Joined after the registration, since the sender may be blocked until the client reads again.
    sender.join();
    EXPECT_EQ(sent.load(), kFrames);
    const auto n = rec.snapshot();
    // An exact count, so a frame delivered both from the held ones and from the socket would show
    // up.
    ASSERT_EQ(n.size(), size_t(kFrames) + 1);
    EXPECT_EQ(n[0].what, 0);
    EXPECT_EQ(n[0].code, QBMP_EVENT_HANDSHAKE_OK);
    for (int i = 0; i < kFrames; ++i) {
        const Note& d = n[size_t(i) + 1];
        ASSERT_EQ(d.what, 2) << "frame " << i;
        EXPECT_EQ(d.ts, uint64_t(i));
        ASSERT_EQ(d.bytes.size(), kFrameBytes);
        EXPECT_EQ(d.bytes.front(), uint8_t(i));
        EXPECT_EQ(d.bytes.back(), uint8_t(i));
    }
}

// The server refuses with result 5, so the connection has ended before anyone registers. Its
// finished worker waits up to hold_wait_ms for the registration, and both held events then arrive
// in order.
TEST_F(Client, RefusalBeforeRegistrationStillReachesTheCaller)
{
    ServerOptions o;
    o.result = 5;
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server, 1, "live", false);
    ASSERT_NE(h, nullptr);
    const int64_t deadline = vkos::monotonicMs() + kWait;
    // Two held notifications are the refusal and the close. If the loop runs out of time nothing
    // fails here; the wait for the close further down decides.
    while (heldCount(h) < 2 && vkos::monotonicMs() < deadline)
        std::this_thread::yield();
    QBMP_RegisteCallback(h, onEvent, onCmd, onData);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
    EXPECT_EQ(rec.events(), (std::vector<int>{QBMP_EVENT_HANDSHAKE_REFUSED, QBMP_EVENT_CLOSED}));
}

// One way a server can answer the handshake: the message type it uses, the payload, and whether
// the client must take it as accepted.
struct AnswerCase {
    const char* name;
    uint16_t type;
    const char* payload;
    bool accepted;
};

class HandshakeAnswer : public Client, public testing::WithParamInterface<AnswerCase> {};

TEST_P(HandshakeAnswer, DecidesByResultOnly)
{
    ServerOptions o;
    o.answer_type = GetParam().type;
    o.answer_payload = GetParam().payload;
    StandinServer server(o);
    if (o.answer_payload.empty()) {
        // An empty answer payload: send it by hand.
        server.options().answer_handshake = false;
    }
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    if (o.answer_payload.empty()) {
        auto s = server.waitForSession(kWait);
        ASSERT_TRUE(s && s->waitForHandshake(kWait));
        s->sendMessage(GetParam().type, "");
    }
    // Code 1 is the accepted handshake and code 2 the close that follows a refusal, so the wait
    // ends on either outcome.
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) {
        for (const auto& n : v)
            if (n.what == 0 && (n.code == 1 || n.code == 2))
                return true;
        return false;
    }));
    if (GetParam().accepted) {
        EXPECT_EQ(rec.events().front(), QBMP_EVENT_HANDSHAKE_OK);
    } else {
        ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
        // The whole list is compared: a refused connection must not report an accepted handshake
        // first, and the close comes last.
        EXPECT_EQ(rec.events(), (std::vector<int>{QBMP_EVENT_HANDSHAKE_REFUSED, QBMP_EVENT_CLOSED}));
    }
}

// A payload that decodes to a nonzero result is what refuses. An empty or undecodable payload
// counts as accepted, and so does an answer of type 7 instead of 2. The last case shows that the
// key is matched whatever its case.
INSTANTIATE_TEST_SUITE_P(
    Answers, HandshakeAnswer,
    testing::Values(AnswerCase{"type7_result0", 7, R"({"result":0})", true},
                    AnswerCase{"empty_payload", 2, "", true},
                    AnswerCase{"undecodable", 2, "not json", true},
                    AnswerCase{"result5", 2, R"({"result":5})", false},
                    AnswerCase{"upper_case_key", 2, R"({"RESULT":5})", false}),
    [](const testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

// In role 0 the key from the server's answer is handed on as a data notification, and it has to
// come after the handshake event.
TEST_F(Client, SenderRoleGetsPeerKeyAfterEventOne)
{
    ServerOptions o;
    o.public_key = "abc";
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server, 0), nullptr);
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) { return v.size() >= 2; }));
    const auto n = rec.snapshot();
    EXPECT_EQ(n[0].code, QBMP_EVENT_HANDSHAKE_OK);
    EXPECT_EQ(n[1].what, 2);
    EXPECT_EQ(n[1].code, QBMP_DATA_PEER_PUBLIC_KEY);
    EXPECT_EQ(std::string(n[1].bytes.begin(), n[1].bytes.end()), "abc");
}

// The same server key as in the sender test; the role alone differs.
TEST_F(Client, ReceiverRoleGetsNoPeerKey)
{
    ServerOptions o;
    o.public_key = "abc";
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server, 1), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    // A later message proves everything before it was handled.
    s->sendMessage(QBMP_MSG_IFRAME_REQ, "");
    ASSERT_TRUE(rec.waitCmd(QBMP_CMD_IFRAME_REQUEST));
    EXPECT_EQ(rec.dataCount(), 0u);
}

TEST_F(Client, FramesArriveWholeAndInOrderWithStreamInformationOnChange)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 60; ++i) {
        // Frame 30 has 1000000 bytes and has to be put together from many reads. The others grow
        // from 100 to 58923 bytes, so message borders fall at changing places in the receive
        // buffer.
        const size_t size = i == 30 ? 1000000 : 100 + size_t(i) * 997;
        std::vector<uint8_t> f(size);
        // The byte depends on both position and frame number, so a shifted, cut or swapped frame
        // does not compare equal.
        for (size_t k = 0; k < size; ++k)
            f[k] = uint8_t(k * 31 + i);
        // Key frames are 0, 20, 30 and 40. Frame 40 is the one that carries 25.000001, and none of
        // the frames 50 to 59 with 25.1 is a key frame. That leaves frame 0 as the one place among
        // the 60 where stream information is due.
        const bool key = i % 20 == 0 || i == 30;
        const double fps = i < 40 ? 25.0 : (i < 50 ? 25.000001 : 25.1);
        ASSERT_TRUE(s->sendFrame(key ? QBMP_DATA_VIDEO_KEY : QBMP_DATA_VIDEO_P, f.data(), f.size(),
                                 0x100000000ull + uint64_t(i), videoMeta(fps), uint32_t(i)));
        sent.push_back(std::move(f));
    }
    // fps 25.1 takes effect with the next key frame.
    const uint8_t last[] = {9};
    ASSERT_TRUE(s->sendFrame(QBMP_DATA_VIDEO_KEY, last, 1, 99, videoMeta(25.1)));
    // One handshake event, 60 frames and the closing key frame make 62 notes.
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) { return v.size() >= 62; }, 10000));
    const auto n = rec.snapshot();
    int metas = 0;
    for (int i = 0; i < 60; ++i) {
        const Note& d = n[size_t(i) + 1];
        ASSERT_EQ(d.what, 2);
        EXPECT_EQ(d.bytes, sent[size_t(i)]) << "frame " << i;
        // Timestamps start at 0x100000000, so losing the upper 32 bits would show.
        EXPECT_EQ(d.ts, 0x100000000ull + uint64_t(i));
        EXPECT_EQ(d.attr, i);
        metas += d.meta;
        if (i == 0)
            EXPECT_TRUE(d.meta);
    }
    EXPECT_EQ(metas, 1) << "25.000001 is no change";
    EXPECT_TRUE(n[61].meta);
    EXPECT_DOUBLE_EQ(n[61].m.fps, 25.1);
}

TEST_F(Client, SplitAndMergedReadsGiveEachMessageOnce)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    const std::string a = R"({"event":1})";
    // A message starts with a two-byte type and a four-byte length, high byte first. The bytes
    // here hold types 0x0301 and 0x0302 with 11 bytes of JSON each, so one write of 34 bytes
    // carries two complete messages.
    std::vector<uint8_t> two = {0x03, 0x01, 0, 0, 0, uint8_t(a.size())};
    two.insert(two.end(), a.begin(), a.end());
    two.insert(two.end(), {0x03, 0x02, 0, 0, 0, uint8_t(a.size())});
    two.insert(two.end(), a.begin(), a.end());
    ASSERT_TRUE(s->sendRaw(two.data(), two.size()));
    ASSERT_TRUE(rec.waitEvent(5));
    const std::string d = R"({"duration":1234})";
    std::vector<uint8_t> m = {0x02, 0x07, 0, 0, 0, uint8_t(d.size())};
    m.insert(m.end(), d.begin(), d.end());
    // The first cut, after 3 bytes, falls inside the six-byte header. The second, after 10, leaves
    // 4 of the 17 payload bytes. The client has to keep what it has and go on from there.
    ASSERT_TRUE(s->sendRaw(m.data(), 3));
    ASSERT_TRUE(s->sendRaw(m.data() + 3, 7));
    ASSERT_TRUE(s->sendRaw(m.data() + 10, m.size() - 10));
    Note c;
    ASSERT_TRUE(rec.waitCmd(QBMP_CMD_FILE_DURATION, &c));
    EXPECT_EQ(c.a[0], 1234);
    const auto n = rec.snapshot();
    int durations = 0, ev4 = 0;
    for (const auto& x : n) {
        durations += x.what == 1 && x.code == QBMP_CMD_FILE_DURATION;
        ev4 += x.what == 0 && x.code == 4;
    }
    // Waiting for a note proves it came at least once; the counts prove it was not handled again
    // when more bytes arrived.
    EXPECT_EQ(durations, 1);
    EXPECT_EQ(ev4, 1);
}

// One server message with the notification it must raise and, where reply is set, the message the
// client must send back.
struct CmdCase {
    const char* name;
    uint16_t type;
    const char* payload;
    int what; // 0 event, 1 command
    int code;
    std::vector<int> args; // leading argument words to check
    uint16_t reply;        // message the client sends back, 0 none
};

class ServerMessages : public Client, public testing::WithParamInterface<CmdCase> {};

TEST_P(ServerMessages, RaiseTheirNotificationAndReply)
{
    const CmdCase& c = GetParam();
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    ASSERT_TRUE(s->sendMessage(c.type, c.payload));
    Note got{};
    ASSERT_TRUE(rec.waitFor([&](const std::vector<Note>& v) {
        // Event 1 is left out because the handshake has already put it into the history.
        for (const auto& n : v)
            if (n.what == c.what && n.code == c.code && !(n.what == 0 && n.code == 1)) {
                got = n;
                return true;
            }
        return false;
    }));
    for (size_t i = 0; i < c.args.size(); ++i)
        EXPECT_EQ(got.a[i], c.args[i]) << "argument " << i + 1;
    if (c.reply) {
        ReceivedMessage r;
        // A row with reply 0 is not checked for silence; the test just does not wait for a reply.
        ASSERT_TRUE(s->waitForMessage(c.reply, kWait, &r));
        if (c.reply != QBMP_MSG_VOD_DOWN_READY_ACK)
            EXPECT_EQ(r.text(), R"({"result":0,"public_key":""})");
        else
            EXPECT_TRUE(r.payload.empty());
    }
}

// A 64-bit value is spread over two words, low half first: 4294967301 is 2^32 + 5 and gives {5,
// 1}, and 8589934593 gives 1 and 2 as the last two words of the progress row. Negative values are
// sign-extended, so -2 gives {-2, -1}. For events the message type picks the code and the JSON
// value is handed on: type 769 with value 785 is still code 4, while type 785 is code 15. Rows
// that expect a reply name the type one above the request.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerMessages,
    testing::Values(
        CmdCase{"speed_1_16", 513, R"({"speed":"1/16"})", 1, 1, {109}, 514},
        CmdCase{"speed_3", 513, R"({"speed":"3"})", 1, 1, {0}, 514},
        CmdCase{"start_pos_negative", 515, R"({"start_pos":-2})", 1, 2, {-2, -1}, 516},
        CmdCase{"start_time_64bit", 517, R"({"start_time":"4294967301"})", 1, 3, {5, 1}, 518},
        CmdCase{"file_over", 520, R"({"duration":3})", 1, 5, {3, 0}, 0},
        CmdCase{"iframe", 521, "", 1, 6, {0}, 0},
        CmdCase{"vod_ready", 522, R"({"describe":"x"})", 1, 7, {0}, 523},
        CmdCase{"vod_ready_ack", 523, "", 1, 10, {0}, 0},
        CmdCase{"talk_start", 524, R"({"info":""})", 1, 8, {0}, 0},
        CmdCase{"talk_answer", 525, R"({"result":-3})", 1, 40, {-3, -1}, 0},
        CmdCase{"talk_stop", 526, R"({"info":""})", 1, 9, {0}, 527},
        CmdCase{"progress", 528, R"({"cur_date_time":"8589934593","duration":60,"cur_time":7})", 1, 11,
                {0, 0, 60, 7, 1, 2}, 0},
        CmdCase{"user_261", 261, "xyz", 1, 12, {0}, 0},
        CmdCase{"event_769_value_785", 769, R"({"event":785})", 0, 4, {785}, 0},
        CmdCase{"event_780", 780, R"({"event":1})", 0, 15, {1}, 0},
        CmdCase{"event_785", 785, R"({"event":2})", 0, 15, {2}, 0},
        CmdCase{"event_784", 784, R"({"event":3})", 0, 19, {3}, 0}),
    [](const testing::TestParamInfo<CmdCase>& i) { return std::string(i.param.name); });

TEST_F(Client, UserDataIsHandedOnWithItsRealLength)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    const std::string big(2000, 'k'); // more than the 512-byte field
    ASSERT_TRUE(s->sendMessage(QBMP_MSG_CRYPT_PASSWD_2, big));
    ASSERT_TRUE(s->sendMessage(QBMP_MSG_CUSTOM_DATA, "hi"));
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) { return v.size() >= 3; }));
    const auto n = rec.snapshot();
    EXPECT_EQ(n[1].code, QBMP_DATA_KEY_MATERIAL);
    EXPECT_EQ(n[1].bytes.size(), 2000u);
    EXPECT_EQ(n[2].code, QBMP_DATA_USER);
    EXPECT_EQ(std::string(n[2].bytes.begin(), n[2].bytes.end()), "hi");
}

// The second handshake answer, with result 9, must not refuse a connection that is already
// established. Messages are handled in order, so once event 4 from the last one has arrived, the
// three before it have been passed over without raising an event.
TEST_F(Client, UnknownTypesAreSkipped)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    s->sendMessage(QBMP_MSG_LIVE_STREAM_TYPE_CHANGE, R"({"stream_type":1})");
    s->sendMessage(300, "??");
    s->sendMessage(QBMP_MSG_HANDSHAKE_RES, R"({"result":9})");
    s->sendMessage(769, R"({"event":1})");
    ASSERT_TRUE(rec.waitEvent(4));
    EXPECT_EQ(rec.events(), (std::vector<int>{1, 4}));
}

// Raw bytes as they go onto the socket, header included, so the length field can disagree with
// what follows.
struct BadInput {
    const char* name;
    std::vector<uint8_t> bytes;
};

class BadServerInput : public Client, public testing::WithParamInterface<BadInput> {};

// Each row needs its own connection, because the bytes end it. Both ends are checked: the client
// reports the close as its last event and the server sees the socket go down.
TEST_P(BadServerInput, EndsTheConnectionCleanly)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    ASSERT_TRUE(s->sendRaw(GetParam().bytes.data(), GetParam().bytes.size()));
    // This header announces 17 bytes and one follows. The client can only wait for the rest, so
    // the server has to close to end the connection; in the other cases the client does it.
    if (std::string(GetParam().name) == "cut_then_close")
        s->close();
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
    EXPECT_TRUE(s->waitForPeerClose(kWait));
    EXPECT_EQ(rec.events().back(), QBMP_EVENT_CLOSED);
}

// The first two rows announce 4294967295 and 1048576 bytes without sending them, so the length
// alone must end the connection. The JSON row stops inside a string. The two frame rows have a
// correct outer length of 18 and are wrong inside the payload.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadServerInput,
    testing::Values(
        BadInput{"length_4GiB", {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
        BadInput{"length_over_buffer", {0x01, 0x02, 0x00, 0x10, 0x00, 0x00}},
        BadInput{"bad_json", {0x02, 0x01, 0, 0, 0, 3, '{', '"', 's'}},
        BadInput{"bad_qav_magic", {0x01, 0x02, 0, 0, 0, 18, 'x', 'a', 'v', 0xF9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        BadInput{"qav_payload_past_end", {0x01, 0x02, 0, 0, 0, 18, 'q', 'a', 'v', 0xF9, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        BadInput{"cut_then_close", {0x04, 0x01, 0, 0, 0, 17, '{'}}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

TEST_F(Client, HeartbeatPingsAndAnswersPings)
{
    // With the default of 0 the first ping would come after 6 to 11 seconds, which is longer than
    // kWait.
    qbmpTuning().ping_period_ms = 30;
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ReceivedMessage ping;
    // The last argument asks for the second ping, which shows that they repeat.
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_HEARTBEAT_PING, kWait, &ping, 2));
    EXPECT_EQ(ping.text(), R"({"timeout":20000})");
    s->sendMessage(QBMP_MSG_HEARTBEAT_PING, R"({"timeout":5})");
    ReceivedMessage pong;
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_HEARTBEAT_PONG, kWait, &pong));
    // The ping sent by the server said 5, so the answer carries the client's own number and does
    // not echo the peer's.
    EXPECT_EQ(pong.text(), R"({"timeout":20000})");
}

// The pings go out every 30 ms, many times within the 300 ms limit, and must not extend it. The
// event list holds the close alone: running out of time is not reported as a refusal.
TEST_F(Client, NoHandshakeAnswerEndsTheConnection)
{
    qbmpTuning().handshake_timeout_ms = 300;
    qbmpTuning().ping_period_ms = 30;
    ServerOptions o;
    o.answer_handshake = false;
    o.answer_pings = false;
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_HEARTBEAT_PING, kWait)) << "pings start before the answer";
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
    EXPECT_EQ(rec.events(), std::vector<int>{QBMP_EVENT_CLOSED});
}

// The time-out is about the worker making no socket calls, not about a quiet peer. Forty pings at
// 20 ms take about 800 ms, more than five spans of 150 ms, and the connection must still be up.
TEST_F(Client, SilentPeerAfterHandshakeDoesNotTimeOut)
{
    qbmpTuning().io_timeout_ms = 150;
    qbmpTuning().ping_period_ms = 20;
    ServerOptions o;
    o.answer_pings = false;
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    // Pings go out for many time-out spans while the peer says nothing.
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_HEARTBEAT_PING, kWait, nullptr, 40));
    EXPECT_EQ(rec.events(), std::vector<int>{QBMP_EVENT_HANDSHAKE_OK});
}

TEST_F(Client, StalledCallbackTriggersTheTimeOut)
{
    qbmpTuning().io_timeout_ms = 150;
    std::mutex m;
    std::condition_variable never;
    // Set before connecting, so the worker never sees it change. The handshake event passes
    // freely; a data note holds the worker for up to 400 ms, well over the 150 ms limit.
    rec.hook = [&](const Note& n) {
        if (n.what == 2) {
            // Simulates an application that blocks the worker.
            std::unique_lock<std::mutex> l(m);
            never.wait_for(l, std::chrono::milliseconds(400));
        }
    };
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    const uint8_t audio[] = {1, 2};
    // The one frame here exists to trigger the blocking hook.
    ASSERT_TRUE(s->sendFrame(QBMP_DATA_AUDIO, audio, 2, 0, QbmpStreamMeta{}));
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
}

TEST_F(Client, RequestsReachTheServerAsWritten)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    // The return value just says that a request was taken. What really went out is checked on the
    // server's side below.
    EXPECT_EQ(QBMP_SetPlayBackSpeed(h, "1/2"), 0);
    EXPECT_EQ(QBMP_SetPlayBackSpeed(h, nullptr), 0);
    EXPECT_EQ(QBMP_SetPlayBackSpeed(h, "12345678"), -1) << "longer than the field";
    EXPECT_EQ(QBMP_SetPlayBackStartPos(h, 42), 0);
    // The number needs more than 32 bits. It is sent as a decimal string: 0x1234567890 is
    // 78187493520.
    EXPECT_EQ(QBMP_SetPlayBackStartTime(h, 0x1234567890ull), 0);
    EXPECT_EQ(QBMP_ReqIFrame(h), 0);
    EXPECT_EQ(QBMP_ReqStreamTypeChange(h, 1), 0);
    EXPECT_EQ(QBMP_SetTalkStart(h, nullptr, 0), 0);
    // The length argument counts, not the end of the string: 3 of the 6 characters are sent.
    EXPECT_EQ(QBMP_SetTalkStop(h, "abcdef", 3), 0);
    EXPECT_EQ(QBMP_SendCustomData(h, "x", 0), -1);
    ReceivedMessage r;
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_PLAYBACK_SPEED_REQ, kWait, &r, 1));
    EXPECT_EQ(r.text(), R"({"speed":"1/2"})");
    // The null speed was sent as "1", normal speed. The last argument picks the second request of
    // this type.
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_PLAYBACK_SPEED_REQ, kWait, &r, 2));
    EXPECT_EQ(r.text(), R"({"speed":"1"})");
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_PLAYBACK_SKIP_REQ, kWait, &r));
    EXPECT_EQ(r.text(), R"({"start_pos":42})");
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_PLAYBACK_START_TIME_REQ, kWait, &r));
    EXPECT_EQ(r.text(), R"({"start_time":"78187493520"})");
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_IFRAME_REQ, kWait, &r));
    EXPECT_TRUE(r.payload.empty());
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_LIVE_STREAM_TYPE_CHANGE, kWait, &r));
    EXPECT_EQ(r.text(), R"({"stream_type":1})");
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_TALK_START, kWait, &r));
    EXPECT_EQ(r.text(), R"({"info":""})");
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_TALK_STOP, kWait, &r));
    EXPECT_EQ(r.text(), R"({"info":"abc"})");
    // The server's answers come back as commands.
    Note a;
    ASSERT_TRUE(rec.waitCmd(QBMP_CMD_START_TIME_ANSWER, &a));
    EXPECT_EQ(a.a[0], 0);
    ASSERT_TRUE(rec.waitCmd(QBMP_CMD_TALK_START_ANSWER));
}

TEST_F(Client, UnknownHandlesAndBadAddresses)
{
    int dummy = 0;
    // The address of a local variable, which belongs to no connection. The calls have to recognise
    // that and report -1 instead of using what lies there.
    auto fake = reinterpret_cast<QBMP_HANDLE>(&dummy);
    EXPECT_EQ(QBMP_SendQbmpFrame(fake, 1, "x", 1, 0, 0, -1), -1);
    EXPECT_EQ(QBMP_ReqIFrame(fake), -1);
    EXPECT_EQ(QBMP_SendMetaData(fake, nullptr), -1);
    QBMP_RegisteCallback(fake, onEvent, onCmd, onData); // ignored
    QBMP_Close(fake);
    EXPECT_EQ(QBMP_Connect(1, nullptr, nullptr), nullptr);
    EXPECT_EQ(QBMP_Connect(1, "qbmp://127.0.0.1:1/live/c", nullptr), nullptr);
    uint16_t port = 0;
    // Port 0 lets the system pick a free port. Closing the listener leaves a number nobody listens
    // on, so connecting to it is refused.
    int l = vkos::tcpListenLoopback(0, &port);
    vkos::closeSocket(l);
    const std::string refused = "qbmp://127.0.0.1:" + std::to_string(port) + "/live/c?token=t";
    EXPECT_EQ(QBMP_Connect(1, refused.c_str(), nullptr), nullptr);
    EXPECT_EQ(QBMP_CheckConnect(0, "nonsense"), -1);
}

// The open connection uses cam1 with the token "secret". Asking with another token still finds it,
// while another stream name with the right token does not.
TEST_F(Client, CheckConnectIgnoresTheToken)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    EXPECT_EQ(QBMP_CheckConnect(0, server.address("live", "cam1", "other").c_str()), 1);
    EXPECT_EQ(QBMP_CheckConnect(0, server.address("live", "cam2", "secret").c_str()), 0);
}

TEST_F(Client, RegisteringTwiceKeepsTheFirstCallbacks)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server);
    // Static, because a lambda passed as a plain function pointer cannot capture locals, and
    // atomic, because callbacks run on the worker thread.
    static std::atomic<int> second{0};
    QBMP_RegisteCallback(h, [](QBMP_HANDLE, int, int, void*) { ++second; }, nullptr, nullptr);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    EXPECT_EQ(second.load(), 0);
}

TEST_F(Client, LiveSenderMustStartWithKeyFrame)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server, 0, "live");
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    const uint8_t f[] = {0, 0, 0, 1, 0x41};
    // The codes show the order of the checks: -11 while a live stream has not started with a key
    // frame, then -8 for a key frame without stream information, and 0 after QBMP_SendMetaData.
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_P, f, 5, 0, 0, -1), -11);
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_AUDIO, f, 5, 0, 0, -1), -11) << "live mode waits for a key frame";
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_KEY, f, 5, 0, 0, -1), -8) << "no stream information yet";
    const QbmpStreamMeta m = videoMeta();
    EXPECT_EQ(QBMP_SendMetaData(h, &m), 0);
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_KEY, f, 5, 7, 1, -1), 0);
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_P, f, 5, 8, 1, -1), 0);
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_AUDIO, f, 5, 9, 1, -1), 0);
    ReceivedMessage r;
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_FRAME, kWait, nullptr, 3));
    // Waiting for three frames first makes sure that all of them arrived; the second is the
    // VIDEO_P frame.
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_FRAME, kWait, &r, 2));
    QbmpFrameData d;
    ASSERT_EQ(d.decode(r.payload.data(), uint32_t(r.payload.size())), 0);
    EXPECT_EQ(d.frame.frame_type, 251u);
    // Low word 8 and high word 1, joined.
    EXPECT_EQ(d.frame.timestamp, 0x100000008ull);
}

// A sender whose socket backs up: control messages must still land between
// frames, never inside one, so the server can parse every message.
TEST_F(Client, ControlMessagesNeverLandInsideFrames)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server, 0, "vod");
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    const QbmpStreamMeta m = videoMeta();
    QBMP_SendMetaData(h, &m);
    // 400 frames of 60000 bytes are 24 MB, pushed as fast as the loop runs, so the socket falls
    // behind and messages are often partly sent when a request is added.
    std::vector<uint8_t> f(60000, 0x5A);
    int frames = 0, requests = 0;
    for (int i = 0; i < 400; ++i) {
        f[0] = uint8_t(i);
        // Frames may be dropped when the queue is full. Those accepted are counted, and the server
        // must receive that many.
        if (QBMP_SendQbmpFrame(h, i % 10 ? QBMP_DATA_VIDEO_P : QBMP_DATA_VIDEO_KEY, f.data(), int(f.size()), uint32_t(i), 0, -1) == 0)
            ++frames;
        if (QBMP_ReqIFrame(h) == 0)
            ++requests;
    }
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_FRAME, 10000, nullptr, size_t(frames)));
    ASSERT_TRUE(s->waitForMessage(QBMP_MSG_IFRAME_REQ, 10000, nullptr, size_t(requests) > 0 ? 1 : 0));
    for (const auto& r : s->received()) {
        if (r.type != QBMP_MSG_FRAME)
            continue;
        QbmpFrameData d;
        // A control message inside a frame would shift its bytes, so the decoding or the length
        // check below would fail.
        ASSERT_EQ(d.decode(r.payload.data(), uint32_t(r.payload.size())), 0);
        EXPECT_EQ(d.frame.data_len, 60000u);
    }
    EXPECT_FALSE(s->peerClosed()) << "the server parsed every message";
}

TEST_F(Client, SenderRoleReceiveBufferBoundsMessages)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server, 0, "talk"), nullptr);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    ASSERT_TRUE(s->sendMessage(QBMP_MSG_CUSTOM_DATA, std::string(4090, 'a'))); // fills 4096 exactly
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) { return v.size() >= 2; }));
    EXPECT_EQ(rec.snapshot()[1].bytes.size(), 4090u);
    // With the six-byte header this makes 4097 bytes, one more than the buffer holds. Such a
    // message can never be complete, so the connection ends.
    ASSERT_TRUE(s->sendMessage(QBMP_MSG_CUSTOM_DATA, std::string(4091, 'a')));
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
}

// A live sender whose peer stops reading drops frames; after a dropped video
// frame only a key frame is accepted.
TEST_F(Client, DroppedVideoFrameInLiveModeWaitsForKeyFrame)
{
    ServerOptions o;
    // The server leaves its socket unread, so the TCP buffers fill first and the client's send
    // queue after them.
    o.read_client = false;
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server, 0, "live");
    ASSERT_NE(h, nullptr);
    // No reads: the handshake answer never comes either, but the request went
    // out, so the connection is usable.
    const int64_t deadline = vkos::monotonicMs() + kWait;
    const QbmpStreamMeta m = videoMeta();
    QBMP_SendMetaData(h, &m);
    std::vector<uint8_t> f(50000, 7);
    int r = -12;
    // -12 is returned until the connection can take frames, so the first key frame is repeated
    // until the result changes.
    while (r == -12 && vkos::monotonicMs() < deadline)
        r = QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_KEY, f.data(), int(f.size()), 0, 0, -1);
    ASSERT_EQ(r, 0);
    int last = 0;
    // 2000 frames are just a bound, about 100 MB. The loop ends at the first -2, which
    // addFrameMessage gives for a full buffer or too many waiting frames.
    for (int i = 0; i < 2000 && last != -2; ++i)
        last = QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_P, f.data(), int(f.size()), 0, 0, -1);
    ASSERT_EQ(last, -2) << "the queue filled up";
    // Ten bytes and still -11, not -2: the frame is turned down because a key frame is due, not
    // for lack of room.
    EXPECT_EQ(QBMP_SendQbmpFrame(h, QBMP_DATA_VIDEO_P, f.data(), 10, 0, 0, -1), -11);
}

TEST_F(Client, CloseRaisesEventTwoOnceAndTheConnectionGoes)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    QBMP_HANDLE h = connect(server);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_HANDSHAKE_OK));
    EXPECT_EQ(QbmpManager::instance().count(), 1u);
    QBMP_Close(h);
    ASSERT_TRUE(rec.waitEvent(QBMP_EVENT_CLOSED));
    const int64_t deadline = vkos::monotonicMs() + kWait;
    // The event can arrive before the manager has dropped the connection, so the count is polled
    // and not checked at once.
    while (QbmpManager::instance().count() > 0 && vkos::monotonicMs() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(QbmpManager::instance().count(), 0u);
    EXPECT_EQ(rec.events(), (std::vector<int>{1, 2}));
}

// A player keeps its handle after its connection ended on its own (a refused
// handshake) and closes it later; connections made meanwhile must never
// answer to such a handle, however the allocator reuses memory.
TEST_F(Client, StaleHandlesNeverReachNewerConnections)
{
    // Many connections instead of one, to give the allocator plenty of chances to reuse the memory
    // of the ended ones.
    constexpr int kCount = 20;
    constexpr int kLong = 10000;
    ServerOptions refuse;
    refuse.result = 5;
    StandinServer refusing(refuse);
    ASSERT_TRUE(refusing.start());
    StandinServer live;
    ASSERT_TRUE(live.start());

    // One recorder for each connection, so a notification that reaches the wrong one shows. They
    // are held by pointer because the library keeps their addresses while the vectors grow.
    std::vector<std::unique_ptr<Recorder>> stale_rec, live_rec;
    std::vector<QBMP_HANDLE> stale, fresh;
    auto connectAll = [](StandinServer& to, std::vector<std::unique_ptr<Recorder>>& recs,
                         std::vector<QBMP_HANDLE>& handles) {
        for (int i = 0; i < kCount; ++i) {
            recs.push_back(std::make_unique<Recorder>());
            QBMP_HANDLE h = QBMP_Connect(1, to.address().c_str(), recs.back().get());
            ASSERT_NE(h, nullptr);
            QBMP_RegisteCallback(h, onEvent, onCmd, onData);
            handles.push_back(h);
        }
    };
    connectAll(refusing, stale_rec, stale);
    // A failed ASSERT inside the lambda leaves the lambda and not the test, so it has to be
    // checked here.
    ASSERT_FALSE(HasFatalFailure());
    for (auto& r : stale_rec)
        ASSERT_TRUE(r->waitEvent(QBMP_EVENT_CLOSED, kLong));
    // The ended connections are gone from the library's own list.
    const int64_t deadline = vkos::monotonicMs() + kLong;
    // The new connections are made after the old ones have left the list, which is when reuse of a
    // handle becomes possible.
    while (QbmpManager::instance().count() > 0 && vkos::monotonicMs() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(QbmpManager::instance().count(), 0u);

    connectAll(live, live_rec, fresh);
    ASSERT_FALSE(HasFatalFailure());
    for (auto& r : live_rec)
        ASSERT_TRUE(r->waitEvent(QBMP_EVENT_HANDSHAKE_OK, kLong));
    for (QBMP_HANDLE f : fresh)
        for (QBMP_HANDLE s : stale)
            EXPECT_NE(f, s) << "a new connection took an old handle";

    // Every call on an old handle fails and reaches no connection.
    const QbmpStreamMeta m = videoMeta();
    const uint8_t frame[] = {0, 0, 0, 1, 0x65};
    for (QBMP_HANDLE s : stale) {
        QBMP_RegisteCallback(s, onEvent, onCmd, onData);
        EXPECT_EQ(QBMP_SendMetaData(s, &m), -1);
        EXPECT_EQ(QBMP_SetPlayBackSpeed(s, "2"), -1);
        EXPECT_EQ(QBMP_SetPlayBackStartPos(s, 3), -1);
        EXPECT_EQ(QBMP_ReqStreamTypeChange(s, 1), -1);
        EXPECT_EQ(QBMP_SetTalkStart(s, "t", 1), -1);
        EXPECT_EQ(QBMP_SendQbmpTalkFrame(s, QBMP_DATA_AUDIO, frame, int(sizeof frame), 0, 0, -1), -1);
        // A close that reached a new connection would show below as a missing request, a closed
        // peer or an extra event.
        QBMP_Close(s);
    }

    // Every new connection still plays: a request each goes out (a closed
    // connection never sends what was queued after its close), a frame each
    // comes in, and none reports a close.
    for (QBMP_HANDLE f : fresh)
        EXPECT_EQ(QBMP_ReqIFrame(f), 0);
    // Sessions are numbered from 1 on the server's side.
    for (int i = 1; i <= kCount; ++i) {
        auto s = live.waitForSession(kLong, size_t(i));
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->waitForMessage(QBMP_MSG_IFRAME_REQ, kLong)) << "session " << i;
        // These five types are what the calls on the old handles would have sent. A count above
        // zero means that one of them reached a live connection.
        EXPECT_EQ(s->countOf(QBMP_MSG_PLAYBACK_SPEED_REQ), 0u);
        EXPECT_EQ(s->countOf(QBMP_MSG_PLAYBACK_SKIP_REQ), 0u);
        EXPECT_EQ(s->countOf(QBMP_MSG_LIVE_STREAM_TYPE_CHANGE), 0u);
        EXPECT_EQ(s->countOf(QBMP_MSG_TALK_START), 0u);
        EXPECT_EQ(s->countOf(QBMP_MSG_FRAME), 0u);
        EXPECT_FALSE(s->peerClosed());
        EXPECT_TRUE(s->sendFrame(QBMP_DATA_VIDEO_KEY, frame, sizeof frame, 1, m));
    }
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(live_rec[size_t(i)]->waitFor([](const std::vector<Note>& v) {
            for (const auto& n : v)
                if (n.what == 2)
                    return true;
            return false;
        }, kLong)) << "connection " << i;
        EXPECT_EQ(live_rec[size_t(i)]->events(), std::vector<int>{QBMP_EVENT_HANDSHAKE_OK}) << "connection " << i;
    }
    EXPECT_EQ(QbmpManager::instance().count(), size_t(kCount));
    for (QBMP_HANDLE f : fresh)
        QBMP_Close(f);
    // These recorders are locals and are gone before TearDown shuts the library down, so the test
    // waits until each connection has reported its close.
    for (auto& r : live_rec)
        EXPECT_TRUE(r->waitEvent(QBMP_EVENT_CLOSED, kLong));
}

TEST_F(Client, UnInitFreesEveryConnectionAndNothingArrivesAfter)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(connect(server), nullptr);
    ASSERT_NE(connect(server), nullptr);
    // Both connections report to the same recorder, so two notes mean that both handshakes are
    // through.
    ASSERT_TRUE(rec.waitFor([](const std::vector<Note>& v) { return v.size() >= 2; }));
    EXPECT_EQ(QBMP_UnInit(), 0);
    // Counted right after QBMP_UnInit returned. Waiting for both peers to see the close leaves
    // time for a late notification, which would raise the number.
    const size_t after = rec.snapshot().size();
    EXPECT_EQ(QbmpManager::instance().count(), 0u);
    auto s1 = server.waitForSession(kWait, 1);
    auto s2 = server.waitForSession(kWait, 2);
    EXPECT_TRUE(s1->waitForPeerClose(kWait));
    EXPECT_TRUE(s2->waitForPeerClose(kWait));
    EXPECT_EQ(rec.snapshot().size(), after);
    EXPECT_EQ(QBMP_Init(0), 0) << "the library starts again";
}

TEST_F(Client, InitTwiceIsFine)
{
    // SetUp has already started the library, so this is the second call without a QBMP_UnInit in
    // between.
    EXPECT_EQ(QBMP_Init(0), 0);
    EXPECT_STREQ(QBMP_GetVersion(), "qbmp 0.1");
}

} // namespace
