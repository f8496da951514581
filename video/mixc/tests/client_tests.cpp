// Qmixc against the in-process older-variant stand-in server on loopback:
// handshake, messages and their callbacks, mode rules, heartbeat, idle
// records, closing and deletion, bad input from the server, and handles of
// ended connections.
#include "mix_api.h"
#include "mix_connect.h"
#include "mixcserver/mixc_server.h"
#include "qmixc/qmixc.h"
#include "vkos/vkos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace mixctest;

namespace {

// Upper limit in milliseconds for the waits, not a delay: they return as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kWait = 10000;
const char* const kLogDir = "qmixc_logs";

// One callback call. The code field holds the event code, the data kind or the command code; a is
// filled for commands and bytes for data, and both stay empty otherwise.
struct Note {
    enum What { Event, Data, Cmd } what;
    QMIXC_HANDLE handle;
    int code;
    int a[5];
    std::string bytes;
    int user;
};

// Every callback of the process, in order.
struct Recorder {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Note> notes;
    std::function<void(const Note&)> hook; // runs on the read thread, outside the lock

    // Runs on whichever library thread raises the callback. The hook is copied under the lock and
    // called after its release, so it may block or call back into the library while other threads
    // go on recording. Replacing the hook does not wait for a copy that is already running.
    void add(const Note& n)
    {
        std::function<void(const Note&)> h;
        {
            std::lock_guard<std::mutex> g(mu);
            notes.push_back(n);
            h = hook;
            cv.notify_all();
        }
        if (h)
            h(n);
    }
    // Scans the whole list on each wake, so a note that came before the call is found too, and the
    // oldest match is the one returned. The predicate runs with mu held and must not call the
    // recorder.
    bool waitFor(const std::function<bool(const Note&)>& pred, Note* out = nullptr, int ms = kWait)
    {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] {
            for (const auto& n : notes)
                if (pred(n)) {
                    if (out)
                        *out = n;
                    return true;
                }
            return false;
        });
    }
    bool waitEvent(QMIXC_HANDLE h, int code, int ms = kWait)
    {
        return waitFor([&](const Note& n) { return n.what == Note::Event && n.handle == h && n.code == code; }, nullptr, ms);
    }
    // Counts what has arrived so far without waiting. A result of 0 therefore means something only
    // after a later event has been waited for.
    int countEvents(QMIXC_HANDLE h, int code)
    {
        std::lock_guard<std::mutex> g(mu);
        int k = 0;
        for (const auto& n : notes)
            k += n.what == Note::Event && n.handle == h && n.code == code;
        return k;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(mu);
        notes.clear();
        // The hook goes together with the notes, so that one test's hook cannot run in the next.
        hook = nullptr;
    }
    void setHook(std::function<void(const Note&)> h)
    {
        std::lock_guard<std::mutex> g(mu);
        hook = std::move(h);
    }
};

Recorder& rec()
{
    // Never destroyed, so a callback that comes while the process exits still finds a live
    // recorder.
    static Recorder* r = new Recorder;
    return *r;
}

void onEvent(QMIXC_HANDLE h, int32_t code, int32_t user)
{
    rec().add(Note{Note::Event, h, code, {}, {}, user});
}
void onData(QMIXC_HANDLE h, int32_t kind, const void* data, int32_t len, int32_t user)
{
    // The bytes are copied with their length: the payload may contain zero bytes, and the test
    // looks at it after the callback has returned.
    rec().add(Note{Note::Data, h, kind, {}, std::string(static_cast<const char*>(data), static_cast<size_t>(len)), user});
}
void onCmd(QMIXC_HANDLE h, int32_t code, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t user)
{
    rec().add(Note{Note::Cmd, h, code, {a1, a2, a3, a4, a5}, {}, user});
}

// Joins all Qmixc_ files in the folder, whatever their date, so records of earlier tests are in
// the text too. Searches that must match one connection therefore include its handle. A missing
// folder gives an empty string.
std::string readLogs()
{
    std::string all;
    if (DIR* d = opendir(kLogDir)) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("Qmixc_", 0) != 0)
                continue;
            std::ifstream in(std::string(kLogDir) + "/" + name);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        closedir(d);
    }
    return all;
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Moves on by one character, so overlapping matches count as well: "aa" is found twice in
    // "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Reads the files again every 10 ms, because a record may be written some time after the callback
// or the call that the test has just seen.
bool waitForLog(const std::string& what, int ms = kWait)
{
    const int64_t end = vkos::monotonicMs() + ms;
    while (vkos::monotonicMs() < end) {
        if (readLogs().find(what) != std::string::npos)
            return true;
        vkos::sleepMs(10);
    }
    return false;
}

std::string handleText(QMIXC_HANDLE h)
{
    char buf[32];
    // Has to match the form that MIX_H gives on a 64-bit platform: 16 hex digits with leading
    // zeros, so 0x1f reads "handle=000000000000001f".
    std::snprintf(buf, sizeof buf, "handle=%016" PRIxPTR, reinterpret_cast<uintptr_t>(h));
    return buf;
}

bool waitUntil(const std::function<bool()>& pred, int ms = kWait)
{
    const int64_t end = vkos::monotonicMs() + ms;
    // The condition is tested before the deadline, so it is tried at least once even with a wait
    // of 0.
    while (!pred()) {
        if (vkos::monotonicMs() >= end)
            return false;
        vkos::sleepMs(5);
    }
    return true;
}

// The library is set up once for the suite, while each test gets its own server and an empty
// recorder. Tests open connections through connect() or connected(), which note the handles so
// that TearDown can close them.
class QmixcClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QMIXC_EnableLog(kLogDir, 1, 0, 1);
        // Registered before any connection exists; events raised earlier would go to the no-op
        // callbacks and be lost.
        QMIXC_RegisteCallback(onEvent, onData, onCmd);
        QMIXC_Init();
    }
    static void TearDownTestSuite() { QMIXC_UnInit(); }

    void SetUp() override
    {
        rec().clear();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override
    {
        // Removed first: the closes below raise more callbacks, and a hook usually refers to local
        // variables of the test body, which no longer exist here.
        rec().setHook(nullptr);
        // Handles that the test has closed itself are closed again here, which the library accepts
        // (see CloseTwice).
        for (QMIXC_HANDLE h : opened)
            QMIXC_Close(h);
        // Deletion happens later on the check thread, so it is waited for. The next test then
        // starts with an empty registry, and no old connection runs on after the timer values are
        // put back.
        EXPECT_TRUE(waitUntil([] { return mix::registrySizeForTest() == 0; }));
        server.stop();
        mix::Tuning& t = mix::tuning();
        // Back to the defaults of Tuning, which are process-wide. These three are the values the
        // tests lower; a test that changes another one has to restore it here too.
        t.second_ms = 1000;
        t.heartbeat_period = 0;
        t.read_wait_ms = 5000;
    }

    QMIXC_HANDLE connect(const std::string& mode = "live", int user = 7)
    {
        QMIXC_HANDLE h = QMIXC_Connect(server.address(mode).c_str(), user);
        // A null handle is not noted, as there is nothing to close.
        if (h)
            opened.push_back(h);
        return h;
    }
    // Connects and waits until the server has the session and the client
    // has accepted the handshake answer.
    std::shared_ptr<Session> connected(QMIXC_HANDLE* h, const std::string& mode = "live")
    {
        // Counted before connecting, so that a second connection waits for its own session: with
        // one session present it waits for the second and is not handed the first.
        const size_t before = server.sessionCount();
        *h = connect(mode);
        if (!*h)
            return nullptr;
        auto s = server.waitForSession(kWait, before + 1);
        // The session exists before the client has read the answer. Waiting for the event as well
        // means that both directions have worked once the test begins.
        if (!s || !rec().waitEvent(*h, QMIXC_EVENT_HANDSHAKE_OK))
            return nullptr;
        return s;
    }

    MixcServer server;
    std::vector<QMIXC_HANDLE> opened;
};

TEST_F(QmixcClient, HandshakeIsFirstOnTheWireAndTokenStaysOutOfTheLog)
{
    QMIXC_HANDLE h = connect("live", 42);
    ASSERT_TRUE(h);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(s);
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_HANDSHAKE_OK));
    const auto got = s->received();
    ASSERT_FALSE(got.empty());
    // Type 1 is the handshake request. The exact text fixes the key order and the compact form,
    // along with the role of 1.
    EXPECT_EQ(got[0].type, 1);
    EXPECT_EQ(got[0].text(), R"({"mode":"live","stream_name":"cam1","token":"secret","role":1})");
    Note n;
    // The first note of this handle is enough to show that the user value given to QMIXC_Connect
    // comes back unchanged.
    ASSERT_TRUE(rec().waitFor([&](const Note& x) { return x.handle == h; }, &n));
    EXPECT_EQ(n.user, 42);
    // Waited for before the log is read as a whole, so the records of connect and handshake are
    // there when the token is searched for. The text has to follow the library's spelling,
    // "succes" included.
    ASSERT_TRUE(waitForLog(handleText(h) + ", play mode=live, stream=cam1 handshake succes"));
    const std::string logs = readLogs();
    EXPECT_NE(logs.find("QMIXC_Connect(qbmp://127.0.0.1:"), std::string::npos);
    EXPECT_EQ(logs.find("secret"), std::string::npos);
}

// One handshake answer of the server and the event code that must follow from it.
struct AnswerCase {
    const char* name;
    const char* payload;
    int event;
};

class QmixcHandshake : public QmixcClient, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QmixcHandshake, AnswerGivesItsEvent)
{
    // Set before connecting, because the server answers as soon as the request arrives.
    server.setHandshakeAnswer(GetParam().payload);
    QMIXC_HANDLE h = connect();
    ASSERT_TRUE(h);
    ASSERT_TRUE(rec().waitEvent(h, GetParam().event));
    // Checked after the error event has arrived: the recorder keeps callbacks in order, so an
    // earlier success event would already be in the list.
    if (GetParam().event == QMIXC_EVENT_ERROR)
        EXPECT_EQ(rec().countEvents(h, QMIXC_EVENT_HANDSHAKE_OK), 0);
}

// Keys are read in any letter case, so RESULT is accepted. An empty object leaves the result at
// its initial -1, which counts as a refusal just like 5; text that does not parse gives the same
// event.
INSTANTIATE_TEST_SUITE_P(Answers, QmixcHandshake,
                         ::testing::Values(AnswerCase{"result_0", R"({"result":0})", 1},
                                           AnswerCase{"capital_RESULT_0", R"({"RESULT":0})", 1},
                                           AnswerCase{"empty_object", "{}", 242},
                                           AnswerCase{"refused", R"({"result":5})", 242},
                                           AnswerCase{"not_json", "{result", 242}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(QmixcClient, SecondAcceptedAnswerRaisesTheEventAgain)
{
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    ASSERT_TRUE(sendAnswer(*s, 2, 0));
    // The first event came inside connected(). The count of 2 shows that a later answer with
    // result 0 is handled like the first one.
    EXPECT_TRUE(waitUntil([&] { return rec().countEvents(h, QMIXC_EVENT_HANDSHAKE_OK) == 2; }));
}

// One message from the server and the single callback expected from it: words is compared for
// commands, bytes for data, and an event is matched by its code alone.
struct MessageCase {
    const char* name;
    uint16_t type;
    std::string payload;
    Note::What what;
    int code;
    std::vector<int> words; // a1..a5 for commands
    std::string bytes;      // data bytes
};

std::string int32Bytes(int32_t v)
{
    // Bytes in the machine's own order, since the metadata callback hands over the int as it lies
    // in memory.
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

class QmixcMessage : public QmixcClient, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(QmixcMessage, ReachesItsCallbackAndTheConnectionGoesOn)
{
    const MessageCase& c = GetParam();
    QMIXC_HANDLE h;
    auto s = connected(&h, "vod");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->sendMessage(c.type, c.payload));
    Note n;
    // Waits for the kind and code together, so the handshake event already recorded for this
    // handle does not match by accident.
    ASSERT_TRUE(rec().waitFor([&](const Note& x) { return x.handle == h && x.what == c.what && x.code == c.code; }, &n));
    if (c.what == Note::Cmd)
        EXPECT_EQ(std::vector<int>(n.a, n.a + 5), c.words);
    if (c.what == Note::Data)
        EXPECT_EQ(n.bytes, c.bytes);
    // The connection is still up: a ping still gets its answer.
    ASSERT_TRUE(sendPing(*s, 7));
    // The answer needs the read thread to take the ping and the write thread to send the reply, so
    // it shows that both survived the message.
    EXPECT_TRUE(s->waitForMessage(1026, kWait));
    EXPECT_EQ(rec().countEvents(h, QMIXC_EVENT_ERROR), 0);
}

// Event codes are the payload's event less 765: 769 gives 4, 780 gives 15 and 783 gives 18,
// whatever type the message itself has. The frame is 12 bytes long with zeros inside, the last
// being the literal's own terminator. For progress, 4294967298 is 1 * 2^32 + 2, so a4 holds the
// low word 2 and a5 the high word 1.
INSTANTIATE_TEST_SUITE_P(
    Table, QmixcMessage,
    ::testing::Values(
        MessageCase{"event_780_gives_15", 769, R"({"event":780})", Note::Event, 15, {}, ""},
        MessageCase{"event_769_gives_4", 775, R"({"event":769})", Note::Event, 4, {}, ""},
        MessageCase{"event_783_gives_18", 783, R"({"event":783})", Note::Event, 18, {}, ""},
        MessageCase{"metadata", 257, R"({"duration":77})", Note::Data, 1, {}, int32Bytes(77)},
        MessageCase{"metadata_without_duration", 257, "{}", Note::Data, 1, {}, int32Bytes(-1)},
        MessageCase{"frame_as_received", 258, std::string("qav\xFB\0\0\0\x01xyz", 12), Note::Data, 2, {}, std::string("qav\xFB\0\0\0\x01xyz", 12)},
        MessageCase{"user_data", 259, "opaque", Note::Data, 3, {}, "opaque"},
        MessageCase{"speed_answer", 514, R"({"result":3})", Note::Cmd, 33, {3, 0, 0, 0, 0}, ""},
        MessageCase{"skip_answer_missing_result", 516, "{}", Note::Cmd, 34, {-1, 0, 0, 0, 0}, ""},
        MessageCase{"time_answer", 518, R"({"Result":0})", Note::Cmd, 35, {0, 0, 0, 0, 0}, ""},
        MessageCase{"talk_start_answer", 525, R"({"result":1})", Note::Cmd, 40, {1, 0, 0, 0, 0}, ""},
        MessageCase{"talk_stop_answer", 527, R"({"result":2})", Note::Cmd, 41, {2, 0, 0, 0, 0}, ""},
        MessageCase{"file_duration_in_a2", 519, R"({"duration":120})", Note::Cmd, 4, {0, 120, 0, 0, 0}, ""},
        MessageCase{"file_over_passes_nothing", 520, R"({"duration":9})", Note::Cmd, 5, {0, 0, 0, 0, 0}, ""},
        MessageCase{"progress_words_shifted", 528, R"({"cur_date_time":"4294967298","duration":60,"cur_time":5})",
                    Note::Cmd, 11, {0, 60, 5, 2, 1}, ""}),
    [](const auto& i) { return std::string(i.param.name); });

// A message that must end the connection, and the log text expected straight after the handle.
struct FailureCase {
    const char* name;
    uint16_t type;
    std::string payload;
    const char* record;
};

class QmixcFailure : public QmixcClient, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QmixcFailure, EndsTheConnectionWith242)
{
    const FailureCase& c = GetParam();
    QMIXC_HANDLE h;
    auto s = connected(&h, "vod");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->sendMessage(c.type, c.payload));
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_ERROR));
    EXPECT_TRUE(waitForLog(handleText(h) + " " + c.record)) << c.record;
    // This second record is common to all the cases; the one before it tells which check refused
    // the message.
    EXPECT_TRUE(waitForLog(handleText(h) + " handle recv data failed"));
    // The handle stays valid until it is closed.
    EXPECT_TRUE(mix::registryHoldsForTest(h));
}

// The cases stand at the borders of the accepted types. Event 785 lies past the last event, 783,
// though its message type is good; type 784 is just past it, though its payload holds the good
// event 780. The last case shows that a refusal also ends a connection whose handshake was
// accepted before.
INSTANTIATE_TEST_SUITE_P(
    Table, QmixcFailure,
    ::testing::Values(
        FailureCase{"event_785_in_769", 769, R"({"event":785})", "handle data event=769 unknown type"},
        FailureCase{"type_785", 785, R"({"event":785})", "handle data cmd unknown type=785 failed"},
        FailureCase{"type_784", 784, R"({"event":780})", "handle data cmd unknown type=784 failed"},
        FailureCase{"stream_type_change_529", 529, R"({"stream_type":1})", "handle data cmd unknown type=529 failed"},
        FailureCase{"handshake_request_type", 1, "{}", "handle data cmd unknown type=1 failed"},
        FailureCase{"user_data_260", 260, "x", "handle data cmd unknown type=260 failed"},
        FailureCase{"answer_not_json", 514, "{oops", "handle data cmd decode res failed"},
        FailureCase{"event_not_json", 770, "{oops", "handle data event decode res failed, data={oops"},
        FailureCase{"ping_not_json", 1025, "[", "handle data cmd decode ping failed"},
        FailureCase{"metadata_not_json", 257, "{", "decode qav meta failed"},
        FailureCase{"refused_later_answer", 2, R"({"result":9})", "handle data handshake failed"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(QmixcClient, ServerRequestIsLoggedAndIgnored)
{
    QMIXC_HANDLE h;
    auto s = connected(&h, "vod");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->sendMessage(513, R"({"speed":"2"})"));
    // Messages are dispatched in the order received, so once this ping is answered the 513 before
    // it has been dealt with. The pong repeats the ping's timeout, 7.
    ASSERT_TRUE(sendPing(*s, 7));
    ReceivedMessage pong;
    ASSERT_TRUE(s->waitForMessage(1026, kWait, &pong));
    EXPECT_EQ(pong.text(), R"({"timeout":7})");
    EXPECT_TRUE(waitForLog(handleText(h) + " recv a unexceptable cmd :513"));
    EXPECT_EQ(rec().countEvents(h, QMIXC_EVENT_ERROR), 0);
    // Nothing but the handshake and the pong went out (no answer to 513).
    for (const auto& m : s->received())
        EXPECT_TRUE(m.type == 1 || m.type == 1026 || m.type == 1025) << m.type;
}

TEST_F(QmixcClient, VodDownReadyRaisesCommand7ThenSends523)
{
    QMIXC_HANDLE h;
    auto s = connected(&h, "vod");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->sendMessage(522, R"({"describe":"ready"})"));
    ASSERT_TRUE(rec().waitFor([&](const Note& n) { return n.handle == h && n.what == Note::Cmd && n.code == 7; }));
    ReceivedMessage ack;
    ASSERT_TRUE(s->waitForMessage(523, kWait, &ack));
    // The acknowledgement is a bare header: 523 carries no JSON, not even an empty object.
    EXPECT_TRUE(ack.payload.empty());
}

TEST_F(QmixcClient, AnnouncedLengthAboveTheLimitEndsTheConnection)
{
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    // One more than kMaxPayload, 268435457 in decimal as in the record below. The header alone is
    // enough, so the refusal comes before any payload byte.
    ASSERT_TRUE(sendHeaderOnly(*s, 258, 0x10000001u));
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_ERROR));
    EXPECT_TRUE(waitForLog(handleText(h) + ", head payload length=268435457, it's too long more than 256m"));
}

TEST_F(QmixcClient, AnnouncedLengthAtTheLimitIsWaitedFor)
{
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    // Exactly kMaxPayload, which is accepted. The 5000 bytes that follow are far from completing
    // the message, so the client has to go on reading.
    ASSERT_TRUE(sendHeaderOnly(*s, 258, 0x10000000u));
    ASSERT_TRUE(sendGarbage(*s, 5000));
    // The client keeps waiting for the rest; only the server's close ends it.
    s->close();
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_ERROR));
    EXPECT_TRUE(waitForLog(handleText(h) + " when hit read fd, error happened, recv ret: 0"));
    // Searched with the handle, because the log also holds this record from the test of the longer
    // length. "recv ret: 0" above shows that the end came from the server's close.
    EXPECT_EQ(readLogs().find(handleText(h) + ", head payload length="), std::string::npos);
}

TEST_F(QmixcClient, GarbageEndsTheConnectionCleanly)
{
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    ASSERT_TRUE(sendGarbage(*s, 4096, 99));
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_ERROR));
    // The client shut its side down.
    EXPECT_TRUE(s->waitForPeerClose(kWait));
    // Closed after the server has seen the client's side go down, which shows that the error alone
    // ended the connection without help from the caller.
    QMIXC_Close(h);
    EXPECT_TRUE(waitUntil([&] { return !mix::registryHoldsForTest(h); }));
    // A later connection works as usual.
    QMIXC_HANDLE h2 = connect();
    ASSERT_TRUE(h2);
    EXPECT_TRUE(rec().waitEvent(h2, QMIXC_EVENT_HANDSHAKE_OK));
}

TEST_F(QmixcClient, ServerCloseEndsWith242AndShutsTheSocket)
{
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    s->close();
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_ERROR));
    EXPECT_TRUE(waitForLog("event callback, " + handleText(h) + " disconnected, stream=cam1"));
}

// One request in one mode. For a refused request the type is 0 and the payload empty, and neither
// is looked at.
struct ModeCase {
    const char* name;
    const char* mode;
    std::function<int32_t(QMIXC_HANDLE)> call;
    int result;
    uint16_t type;       // message that must arrive when accepted
    std::string payload; // its payload
};

class QmixcMode : public QmixcClient, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(QmixcMode, RequestAllowedOnlyInItsMode)
{
    const ModeCase& c = GetParam();
    QMIXC_HANDLE h;
    auto s = connected(&h, c.mode);
    ASSERT_TRUE(s);
    // The return value says whether the request was accepted; what really went out is compared
    // below.
    EXPECT_EQ(c.call(h), c.result);
    // A request every mode allows, waited for, so a stray one would be seen.
    const uint16_t marker = std::string(c.mode) == "live" ? 521 : 258;
    // A request sent after the one under test and known to be allowed: 521 on live, 258 on talk
    // and vod. Both come from this thread, so when the marker arrives anything the first call
    // queued has arrived before it.
    if (marker == 521)
        ASSERT_EQ(QMIXC_ReqIFrame(h), 0);
    else
        ASSERT_EQ(QMIXC_SendQavFrame(h, "M", 1), 0);
    const bool accepted = c.result == 0;
    // If the request has the marker's own type, two of them must arrive: iframe_on_live waits for
    // two 521 messages, iframe_on_vod for one 258.
    ASSERT_TRUE(s->waitForMessage(marker, kWait, nullptr, accepted && c.type == marker ? 2 : 1));
    std::vector<std::pair<uint16_t, std::string>> sent, expected;
    // Leaves out the handshake and any heartbeat, which do not come from the calls under test.
    for (const auto& m : s->received())
        if (m.type != 1 && m.type != 1025)
            sent.emplace_back(m.type, m.text());
    if (accepted)
        expected.emplace_back(c.type, c.payload);
    expected.emplace_back(marker, marker == 521 ? "" : "M");
    // Comparing the whole list also catches a refused request that was sent anyway, one sent twice
    // and a wrong order.
    EXPECT_EQ(sent, expected);
}

const std::string kHundred(100, 'q');

// The accepted rows fix the exact JSON. The start time is given as two 32-bit halves, so 1 and 1
// give 1 * 2^32 + 1 = 4294967297, written as text. The rows with null data, null text or length 0
// use an allowed mode, so it is the argument that gets refused.
INSTANTIATE_TEST_SUITE_P(
    Rules, QmixcMode,
    ::testing::Values(
        ModeCase{"iframe_on_live", "live", [](QMIXC_HANDLE h) { return QMIXC_ReqIFrame(h); }, 0, 521, ""},
        ModeCase{"iframe_on_vod", "vod", [](QMIXC_HANDLE h) { return QMIXC_ReqIFrame(h); }, -1, 0, ""},
        ModeCase{"frame_on_talk", "talk", [](QMIXC_HANDLE h) { return QMIXC_SendQavFrame(h, kHundred.data(), 100); }, 0, 258, kHundred},
        ModeCase{"frame_on_live", "live", [](QMIXC_HANDLE h) { return QMIXC_SendQavFrame(h, "abc", 3); }, -1, 0, ""},
        ModeCase{"frame_length_0", "vod", [](QMIXC_HANDLE h) { return QMIXC_SendQavFrame(h, "abc", 0); }, -1, 0, ""},
        ModeCase{"frame_null_data", "vod", [](QMIXC_HANDLE h) { return QMIXC_SendQavFrame(h, nullptr, 3); }, -1, 0, ""},
        ModeCase{"talk_start_on_talk", "talk", [](QMIXC_HANDLE h) { return QMIXC_SendTalkStart(h); }, 0, 524, R"({"info":""})"},
        ModeCase{"talk_stop_on_talk", "talk", [](QMIXC_HANDLE h) { return QMIXC_SendTalkStop(h); }, 0, 526, R"({"info":""})"},
        ModeCase{"talk_start_on_vod", "vod", [](QMIXC_HANDLE h) { return QMIXC_SendTalkStart(h); }, -1, 0, ""},
        ModeCase{"speed_on_vod", "vod", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackSpeed(h, "1/16"); }, 0, 513, R"({"speed":"1/16"})"},
        ModeCase{"speed_null_text", "vod", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackSpeed(h, nullptr); }, -1, 0, ""},
        ModeCase{"speed_on_live", "live", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackSpeed(h, "2"); }, -1, 0, ""},
        ModeCase{"start_pos_on_vod", "vod", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackStartPos(h, 30); }, 0, 515, R"({"start_pos":30})"},
        ModeCase{"start_pos_on_talk", "talk", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackStartPos(h, 30); }, -1, 0, ""},
        ModeCase{"start_time_on_vod", "vod", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackStartTime(h, 1, 1); }, 0, 517, R"({"start_time":"4294967297"})"},
        ModeCase{"start_time_on_live", "live", [](QMIXC_HANDLE h) { return QMIXC_SetPlayBackStartTime(h, 1, 1); }, -1, 0, ""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(QmixcClient, FrameOfHundredBytesIsA106ByteMessage)
{
    QMIXC_HANDLE h;
    auto s = connected(&h, "talk");
    ASSERT_TRUE(s);
    ASSERT_EQ(QMIXC_SendQavFrame(h, kHundred.data(), 100), 0);
    ReceivedMessage m;
    ASSERT_TRUE(s->waitForMessage(258, kWait, &m));
    // The received payload comes without its header, so the 6 header bytes are added: 6 + 100 =
    // 106.
    EXPECT_EQ(6 + m.payload.size(), 106u);
}

TEST_F(QmixcClient, NullAndUnknownHandlesAreRefused)
{
    EXPECT_EQ(QMIXC_ReqIFrame(nullptr), -1);
    QMIXC_Close(nullptr);
    // A value the library has not handed out. It has to be refused by lookup, without reading any
    // memory through it.
    QMIXC_HANDLE bogus = reinterpret_cast<QMIXC_HANDLE>(uintptr_t(0x7fffffffffffULL));
    EXPECT_EQ(QMIXC_ReqIFrame(bogus), -1);
    EXPECT_EQ(QMIXC_SetPlayBackStartTime(bogus, 0, 0), -1);
    EXPECT_TRUE(waitForLog("can not find " + handleText(bogus) + " when req i frame"));
    EXPECT_TRUE(waitForLog("can not find " + handleText(bogus) + " when send playback start time"));
    EXPECT_TRUE(waitForLog("QMIXC_Close, NULL == handle"));
    EXPECT_EQ(QMIXC_Connect(nullptr, 0), nullptr);
    EXPECT_TRUE(waitForLog("QMIXC_Connect, invalid param"));
}

TEST_F(QmixcClient, BadAddressesGiveNull)
{
    // In order: no "://", no colon after the host, an empty token, a host name in place of a
    // numeric address, and a port above 65535. The last two pass parseAddress and are refused
    // later.
    const char* bad[] = {"no scheme", "q://127.0.0.1", "q://127.0.0.1:1/live/s?token=",
                         "q://localhost:1/live/s?token=t", "q://127.0.0.1:70000/live/s?token=t"};
    for (const char* a : bad)
        EXPECT_EQ(QMIXC_Connect(a, 0), nullptr) << a;
    // The logged address ends before "?token=", as addressForLog cuts it there.
    EXPECT_TRUE(waitForLog("token is empty, url=q://127.0.0.1:1/live/s"));
    EXPECT_TRUE(waitForLog("Connect(no scheme):can not find :// in url when find strProtocol"));
}

TEST_F(QmixcClient, NoListenerGivesCode3AndNull)
{
    uint16_t port = 0;
    // Binding to port 0 lets the system choose a free port. Once the socket is closed nothing
    // listens on that number, so the connect is refused.
    int l = vkos::tcpListenLoopback(0, &port);
    ASSERT_GE(l, 0);
    vkos::closeSocket(l);
    const std::string addr = "qbmp://127.0.0.1:" + std::to_string(port) + "/live/cam1?token=t";
    EXPECT_EQ(QMIXC_Connect(addr.c_str(), 5), nullptr);
    Note n;
    ASSERT_TRUE(rec().waitFor([](const Note& x) { return x.what == Note::Event && x.code == QMIXC_EVENT_CONNECT_FAILED; }, &n));
    // The event names a handle although QMIXC_Connect returns null, so a callback can be given a
    // handle that the caller never receives.
    EXPECT_NE(n.handle, nullptr);
    EXPECT_EQ(n.user, 5);
    // That handle was never handed out: it names nothing.
    EXPECT_EQ(QMIXC_ReqIFrame(n.handle), -1);
    EXPECT_TRUE(waitForLog("connect with 127.0.0.1:" + std::to_string(port) + " failed, err="));
}

TEST_F(QmixcClient, CloseTwice)
{
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    QMIXC_Close(h);
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_CLOSED));
    // The second close has to meet a handle that is no longer registered, so the deletion is
    // waited for and not just the event.
    ASSERT_TRUE(waitForLog("check thread end delete (" + handleText(h) + ", stream=cam1)"));
    EXPECT_TRUE(s->waitForPeerClose(kWait));
    QMIXC_Close(h);
    EXPECT_EQ(QMIXC_ReqIFrame(h), -1);
    // The last record this test causes. Once it is in the log the counts below are final.
    ASSERT_TRUE(waitForLog("can not find " + handleText(h) + " when req i frame"));
    const std::string logs = readLogs();
    // Both calls write the "caller close handle" record, but only the first finds the connection
    // and gets as far as the QMIXC_Close record.
    EXPECT_EQ(countOf(logs, handleText(h) + ", caller close handle"), 2u);
    EXPECT_EQ(countOf(logs, "QMIXC_Close(" + handleText(h) + ")"), 1u);
    EXPECT_EQ(countOf(logs, handleText(h) + " JobCycle get running status false, break"), 1u);
    EXPECT_EQ(rec().countEvents(h, QMIXC_EVENT_CLOSED), 1);
}

TEST_F(QmixcClient, ConnectBeforeInitThenUnInitAndInitAgain)
{
    // The suite has already called QMIXC_Init, so it is undone first. The connect that follows
    // returns null and leaves nothing for TearDown to close.
    QMIXC_UnInit();
    EXPECT_EQ(connect(), nullptr);
    EXPECT_TRUE(waitForLog("QMIXC_Connect, sdk not init"));
    QMIXC_Init();
    QMIXC_Init(); // a second Init changes nothing
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    QMIXC_Close(h);
    // The new check thread deletes it.
    EXPECT_TRUE(waitUntil([&] { return !mix::registryHoldsForTest(h); }));
}

TEST_F(QmixcClient, OpenConnectionOutlivesUnInit)
{
    QMIXC_HANDLE h;
    auto s = connected(&h, "vod");
    ASSERT_TRUE(s);
    QMIXC_UnInit();
    // The connection has threads of its own, so the request is still accepted and sent while the
    // library is shut down.
    EXPECT_EQ(QMIXC_SetPlayBackStartPos(h, 1), 0);
    EXPECT_TRUE(s->waitForMessage(515, kWait));
    // Needed for TearDown: without a running check thread the closed connection would stay in the
    // registry and the wait there would fail.
    QMIXC_Init();
}

TEST_F(QmixcClient, HeartbeatWithLoweredTimer)
{
    // Set before connecting, because the connection reads the values while it runs. A "second" now
    // lasts 40 ms and the period is fixed at 8 in place of a random one.
    mix::tuning().second_ms = 40;
    mix::tuning().heartbeat_period = 8;
    // Taken before the connection starts, so the measured span can only be longer than the
    // heartbeat's own; 9 * 40 = 360 ms is a lower bound that a slow machine cannot break.
    const int64_t t0 = vkos::monotonicMs();
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    ReceivedMessage ping;
    ASSERT_TRUE(s->waitForMessage(1025, kWait, &ping));
    const int64_t first = vkos::monotonicMs();
    // "More than 8 whole seconds": not before the ninth.
    EXPECT_GE(first - t0, 9 * 40);
    EXPECT_EQ(ping.text(), R"({"timeout":30})");
    // Waits for a second ping, to show that the timer starts again after the first.
    ASSERT_TRUE(s->waitForMessage(1025, kWait, nullptr, 2));
    EXPECT_EQ(s->received()[0].type, 1);
}

TEST_F(QmixcClient, IdleRecordWithLoweredTimerNeverDisconnects)
{
    // An empty wait now ends after 10 ms but still counts as 5 seconds. Twelve of them make 60,
    // which does not exceed the limit, and the thirteenth makes 65 and writes the record.
    mix::tuning().read_wait_ms = 10;
    QMIXC_HANDLE h;
    auto s = connected(&h);
    ASSERT_TRUE(s);
    // Seeing 65s twice shows that the count starts from zero after each report; otherwise the next
    // record would give a larger number.
    ASSERT_TRUE(waitUntil([&] { return countOf(readLogs(), handleText(h) + " JobCycle free time reach 65s") >= 2; }));
    EXPECT_EQ(rec().countEvents(h, QMIXC_EVENT_ERROR), 0);
    ASSERT_TRUE(sendPing(*s, 3));
    EXPECT_TRUE(s->waitForMessage(1026, kWait));
}

TEST_F(QmixcClient, CallbackMayUseItsHandleAtOnce)
{
    std::atomic<int> result{99};
    // The callback uses the handle it is given and not h, as it may run on the read thread before
    // QMIXC_Connect has returned.
    rec().setHook([&](const Note& n) {
        if (n.what == Note::Event && n.code == QMIXC_EVENT_HANDSHAKE_OK)
            result = QMIXC_ReqIFrame(n.handle);
    });
    QMIXC_HANDLE h = connect("live");
    ASSERT_TRUE(h);
    auto s = server.waitForSession(kWait);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForMessage(521, kWait));
    EXPECT_EQ(result.load(), 0);
    rec().setHook(nullptr);
}

TEST_F(QmixcClient, CloseFromACallbackThatKeepsCallingDoesNotHang)
{
    // The callback closes its own connection and keeps sending until the
    // library refuses: the check thread, which holds the registry while it
    // waits for this very thread, must not wait forever.
    // How many sends get through before the check thread takes the registry
    // depends on when it wakes (none, on a busy machine), so what is checked
    // is that the loop ends and the connection goes.
    std::atomic<bool> loopEnded{false};
    rec().setHook([&](const Note& n) {
        if (n.what != Note::Data)
            return;
        QMIXC_Close(n.handle);
        // Runs on the read thread. It ends when the library returns something other than 0, so a
        // send that blocked for good or kept succeeding would make the test fail on its waits.
        while (QMIXC_SendQavFrame(n.handle, "x", 1) == 0) {
        }
        loopEnded = true;
    });
    QMIXC_HANDLE h;
    auto s = connected(&h, "vod");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->sendMessage(259, "go"));
    ASSERT_TRUE(rec().waitEvent(h, QMIXC_EVENT_CLOSED));
    EXPECT_TRUE(waitUntil([&] { return !mix::registryHoldsForTest(h); }));
    // The read thread is joined before the connection leaves the registry, so the loop must have
    // ended by now.
    EXPECT_TRUE(loopEnded.load());
    rec().setHook(nullptr);
}

TEST_F(QmixcClient, LookupsWaitWhileTheCheckThreadJoinsAClosedConnection)
{
    QMIXC_HANDLE x, y;
    // X is in vod mode and Y in live mode, because the lookup below uses QMIXC_ReqIFrame, which is
    // refused outside live and would then return -1 for the wrong reason.
    auto sx = connected(&x, "vod");
    ASSERT_TRUE(sx);
    auto sy = connected(&y, "live");
    ASSERT_TRUE(sy);
    // X's read thread stays inside a callback until the test lets it go.
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false, release = false;
    auto let_go = [&] {
        std::lock_guard<std::mutex> l(mu);
        release = true;
        cv.notify_all();
    };
    // Lets the read thread go however the test ends.
    struct Guard {
        // Declared after mu and cv and therefore destroyed before them, so the release still finds
        // both alive when an ASSERT leaves the test early.
        std::function<void()> fn;
        ~Guard() { fn(); }
    } guard{let_go};
    // Holds back X's data callback alone: Y's callbacks and X's later events return at once. The
    // wait releases mu, so the test can set release.
    rec().setHook([&, x](const Note& n) {
        if (n.handle != x || n.what != Note::Data)
            return;
        std::unique_lock<std::mutex> l(mu);
        entered = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    ASSERT_TRUE(sx->sendMessage(259, "hold"));
    {
        std::unique_lock<std::mutex> l(mu);
        // X must be inside the callback before it is closed; otherwise its read thread could end
        // at once and nothing would hold the check thread up.
        ASSERT_TRUE(cv.wait_for(l, std::chrono::milliseconds(kWait), [&] { return entered; }));
    }
    QMIXC_Close(x);
    // Written while the check thread holds the registry.
    ASSERT_TRUE(waitForLog("check thread begin delete (" + handleText(x)));
    std::atomic<bool> returned{false};
    std::atomic<int> result{99};
    // On a thread of its own, since the call is expected to block. The check that follows is an
    // EXPECT: an early return would destroy a joinable std::thread and end the process.
    std::thread lookup([&] {
        result = QMIXC_ReqIFrame(y);
        returned = true;
    });
    // The lookup of another handle cannot finish while X is being joined.
    EXPECT_FALSE(waitUntil([&] { return returned.load(); }, 200));
    // Has to come before the join. The lookup waits for the check thread, which waits for X's read
    // thread, which waits for this.
    let_go();
    lookup.join();
    // Y was never closed, so the delayed lookup finds it and the request succeeds.
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(waitUntil([&] { return !mix::registryHoldsForTest(x); }));
    EXPECT_TRUE(sy->waitForMessage(521, kWait));
    rec().setHook(nullptr);
}

TEST_F(QmixcClient, NewConnectionReceivesNoneOfAnEndedOnesBytes)
{
    // A listener of the test's own, made first so that the socket opened
    // after A ends takes the lowest free descriptor number.
    uint16_t port = 0;
    int listener = vkos::tcpListenLoopback(0, &port);
    ASSERT_GE(listener, 0);
    QMIXC_HANDLE a;
    auto sa = connected(&a, "vod");
    ASSERT_TRUE(sa);
    // The server ends A while its handle stays open on the client, so A remains registered with
    // its threads ended or about to end.
    sa->close();
    ASSERT_TRUE(rec().waitEvent(a, QMIXC_EVENT_ERROR));
    // New connections now: a descriptor closed by A would be reused here.
    int err = 0;
    int other = vkos::tcpConnect("127.0.0.1", port, kWait, &err);
    ASSERT_GE(other, 0);
    int other_peer = vkos::tcpAccept(listener, kWait);
    ASSERT_GE(other_peer, 0);
    QMIXC_HANDLE b = connect("vod");
    ASSERT_TRUE(b);
    // A's session was the first, so the second one is B's.
    auto sb = server.waitForSession(kWait, 2);
    ASSERT_TRUE(sb);
    ASSERT_TRUE(rec().waitEvent(b, QMIXC_EVENT_HANDSHAKE_OK));
    // A is still registered (ended by error, not closed): its request is
    // queued, and its write thread must fail rather than send it anywhere.
    EXPECT_EQ(QMIXC_SendQavFrame(a, "AAAA", 4), 0);
    // The frame was accepted because queuing does not touch the socket; the failure shows up later
    // on A's write thread and is seen in the log.
    ASSERT_TRUE(waitForLog(handleText(a) + " handle send data failed"));
    ASSERT_EQ(QMIXC_SendQavFrame(b, "BBBB", 4), 0);
    ReceivedMessage m;
    ASSERT_TRUE(sb->waitForMessage(258, kWait, &m));
    // The first frame to reach B must be its own. The loop below then searches all of B's messages
    // for A's bytes.
    EXPECT_EQ(m.text(), "BBBB");
    for (const auto& x : sb->received())
        EXPECT_EQ(x.text().find("AAAA"), std::string::npos);
    uint8_t byte;
    vkos::setNonBlocking(other_peer, true);
    // The plain socket pair stands for any other descriptor of the process. A negative result with
    // EAGAIN means it is open and holds no data; 1 would mean that A's bytes had gone there, 0
    // that it had been closed.
    EXPECT_LT(vkos::recvSome(other_peer, &byte, 1), 0);
    EXPECT_EQ(errno, EAGAIN);
    vkos::closeSocket(other_peer);
    vkos::closeSocket(other);
    vkos::closeSocket(listener);
    // Closing A deletes A only.
    QMIXC_Close(a);
    EXPECT_TRUE(waitUntil([&] { return !mix::registryHoldsForTest(a); }));
    // The same call returned 0 before A was closed. Now that A is deleted the lookup fails.
    EXPECT_EQ(QMIXC_SendQavFrame(a, "AAAA", 4), -1);
    EXPECT_TRUE(mix::registryHoldsForTest(b));
    EXPECT_NE(a, b);
}

TEST_F(QmixcClient, HandlesAreNeverReused)
{
    std::set<QMIXC_HANDLE> seen;
    for (int i = 0; i < 3; ++i) {
        QMIXC_HANDLE h = connect();
        ASSERT_TRUE(h);
        // insert reports false for a handle seen before. Each connection is deleted before the
        // next is opened, so a handle taken from a freed object's address could repeat here.
        EXPECT_TRUE(seen.insert(h).second);
        QMIXC_Close(h);
        ASSERT_TRUE(waitUntil([&] { return !mix::registryHoldsForTest(h); }));
    }
}

} // namespace
