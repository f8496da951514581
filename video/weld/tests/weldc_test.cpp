// weldc against the stand-in Weld server on loopback: the wire bytes, the
// address rules, the handshake's endings, the send cache, what the receive
// side hands on or ends on, and closing (also from a callback). The pauses
// of a closing stream are lowered.
#include "weld_protocol.h"
#include "weld_stream.h"
#include "weldc/weldc.h"
#include "weldserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using vktest::WeldServer;

namespace {

// A copy of one callback call, since the callback's buffer may be gone when the test looks. Events
// leave the payload empty, and only data fills in pts and dts.
struct Seen {
    WELDC_HANDLE handle;
    int32_t type;
    std::string payload;
    uint32_t pts;
    uint32_t dts;
    int32_t user;
    char kind; // 'e' event, 'd' data, 'c' command
};

// Guards g_seen and g_onEvent, which the streams' threads and the test's thread share. Each
// callback stores its record under it and then notifies g_changed.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Seen> g_seen;
std::function<void(const Seen &)> g_onEvent; // runs inside the event callback

// The hook is copied under the lock but runs after it is released, so it may close the stream or
// wait for other locks while the test reads g_seen. The record is stored first: a waiter can see
// the event while its hook is still running.
void OnEvent(WELDC_HANDLE h, int32_t type, void *, int32_t user)
{
    Seen s{h, type, {}, 0, 0, user, 'e'};
    std::function<void(const Seen &)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_seen.push_back(s);
        hook = g_onEvent;
    }
    g_changed.notify_all();
    if (hook)
        hook(s);
}

void OnData(WELDC_HANDLE h, int32_t type, const uint8_t *data, int32_t length, uint32_t pts, uint32_t dts,
            int32_t user)
{
    // Built from pointer and length, so zero bytes inside the payload are kept.
    Seen s{h, type, std::string(reinterpret_cast<const char *>(data), size_t(length)), pts, dts, user, 'd'};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_seen.push_back(s);
    }
    g_changed.notify_all();
}

void OnCommand(WELDC_HANDLE h, int32_t type, const uint8_t *data, int32_t length, int32_t user)
{
    Seen s{h, type, std::string(reinterpret_cast<const char *>(data), size_t(length)), 0, 0, user, 'c'};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_seen.push_back(s);
    }
    g_changed.notify_all();
}

// With g_mutex held (inside a WaitFor condition).
std::vector<Seen> SeenForLocked(WELDC_HANDLE h)
{
    std::vector<Seen> out;
    for (const auto &s : g_seen)
        if (s.handle == h)
            out.push_back(s);
    return out;
}

// Locks g_mutex itself, so it must not be called inside a WaitFor condition, where the mutex is
// already held and cannot be locked again by the same thread. SeenForLocked is the one to use
// there.
std::vector<Seen> SeenFor(WELDC_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Seen> out;
    for (const auto &s : g_seen)
        if (s.handle == h)
            out.push_back(s);
    return out;
}

// The condition runs with g_mutex held, so it may read g_seen but must not lock the mutex. The
// result is the condition's last answer; the 20 seconds are only a limit, and a condition that
// already holds returns at once.
bool WaitFor(const std::function<bool()> &condition, int ms = 20000)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(ms), condition);
}

// Events recorded before the call count too, so it does not matter whether the stream connects
// before the test starts to wait.
bool WaitEvent(WELDC_HANDLE h, int32_t type, int ms = 20000)
{
    return WaitFor([&] {
        for (const auto &s : g_seen)
            if (s.handle == h && s.kind == 'e' && s.type == type)
                return true;
        return false;
    }, ms);
}

// Counts what is there now without waiting. A result of 0 therefore says something only once the
// stream has failed or ended.
int CountEvents(WELDC_HANDLE h, int32_t type)
{
    int n = 0;
    for (const auto &s : SeenFor(h))
        n += s.kind == 'e' && s.type == type;
    return n;
}

// Asks the logger for its folder, so it follows whatever the log is set to. The text is the whole
// day's file, with records of earlier tests in it.
std::string TodayLog(const std::string &prefix = "")
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%s%d_%02d_%02d.log", prefix.c_str(), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    std::ifstream in(weld::Log().directory() + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own server and an empty record list. Timings, callbacks and the log are
// shared by the process, so a test that changes a timing relies on the next SetUp to put it back.
class Weldc : public ::testing::Test {
protected:
    void SetUp() override
    {
        weld::Timing &t = weld::Timings();
        t.closePauseMs = 20;
        t.closeWaitMs = 20;
        t.stopPauseMs = 20;
        t.superviseMs = 10;
        t.recvTimeoutMs = 5000;
        t.sendTimeoutMs = 5000;
        WELDC_RegisteCallback(OnEvent, OnData, OnCommand);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // Old records and a hook left by a test that ended early are dropped before this test
            // can open a stream.
            g_seen.clear();
            g_onEvent = nullptr;
        }
        ASSERT_TRUE(server.start());
    }
    // Streams are closed before the server stops, so none of them lives on to call back into the
    // next test.
    void TearDown() override
    {
        for (WELDC_HANDLE h : handles)
            WELDC_Close(h);
        server.stop();
    }

    // The port is known only once SetUp has started the server. The default name and token are the
    // ones in the golden request.
    std::string address(const std::string &mode = "live", const std::string &stream = "cam1",
                        const std::string &token = "0123456789")
    {
        return "qbmp://127.0.0.1:" + std::to_string(server.port()) + "/" + mode + "/" + stream + "?token=" + token;
    }
    // Remembers the handle so that TearDown closes it even when an assertion ends the test early.
    // A refused connect gives null, which is not kept.
    WELDC_HANDLE connect(const std::string &addr, int role = 1, int cache = 1 << 20, int user = 7)
    {
        WELDC_HANDLE h = WELDC_Connect(addr.c_str(), role, cache, user);
        if (h != nullptr)
            handles.push_back(h);
        return h;
    }
    // For handles a test has closed itself; otherwise TearDown would close them a second time.
    void forget(WELDC_HANDLE h) { handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end()); }

    WeldServer server;
    std::vector<WELDC_HANDLE> handles;
};

// ---- wire bytes ----------------------------------------------------------------

const unsigned char kGoldenRequest[34] = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // header
    0x03, 0x02, 0x00, 0x04, 'c', 'a', 'm', '1', 0x00, 0x0A,                               // mode, role, name
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};                                   // token

TEST(WeldWire, ConnectRequestGoldenBytes)
{
    weld::WeldConnectReqMessage request;
    // Mode 3 is live, as the connect test with a live address gets the same bytes. The payload is
    // 1 + 1 + 2 + 4 + 2 + 10 = 20 bytes, the 0x14 in the header, and with the 14 header bytes
    // makes 34.
    ASSERT_TRUE(request.set(3, 2, "cam1", "0123456789"));
    weld::WeldBuffer payload;
    ASSERT_EQ(request.encode(&payload.data, &payload.size), 0);
    uint8_t head[weld::kHeaderSize];
    weld::EncodeHeader(weld::Header{1, payload.size, 0, 0}, head);
    std::string bytes(reinterpret_cast<char *>(head), sizeof head);
    bytes.append(reinterpret_cast<char *>(payload.data), payload.size);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char *>(kGoldenRequest), sizeof kGoldenRequest));

    weld::WeldConnectReqMessage back;
    // Copied over by hand, because decode is handed only the bytes and their count.
    back.length = request.length;
    EXPECT_EQ(back.decode(payload.data, payload.size), 0);
    EXPECT_EQ(back.token, "0123456789");
    // One byte less cuts the last digit of the token. That must be reported as a short payload and
    // not pass as a token of nine characters.
    EXPECT_EQ(back.decode(payload.data, payload.size - 1), weld::kShortPayload);
}

TEST(WeldWire, HeaderIsBigEndianAndKeepsEveryBit)
{
    // 0x01020304 shows the byte order, while 0xFFFFFFFF and 0x80000001 have the top bit set and
    // would show up a signed conversion on the way there or back.
    const weld::Header h{0x0DF1, 0x01020304, 0xFFFFFFFF, 0x80000001};
    uint8_t bytes[weld::kHeaderSize];
    weld::EncodeHeader(h, bytes);
    const unsigned char expected[] = {0x0D, 0xF1, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));
    const weld::Header back = weld::DecodeHeader(bytes);
    EXPECT_EQ(back.type, h.type);
    EXPECT_EQ(back.length, h.length);
    EXPECT_EQ(back.pts, h.pts);
    EXPECT_EQ(back.dts, h.dts);
}

TEST_F(Weldc, ConnectSendsTheGoldenRequestAndReportsConnected)
{
    // Live with role 2 is the pair that may pass cache size 0, and it gives the 0x03, 0x02 of the
    // golden bytes. The 42 must come back with each callback.
    WELDC_HANDLE h = connect(address(), 2, 0, 42);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    EXPECT_EQ(server.request(0).raw, std::string(reinterpret_cast<const char *>(kGoldenRequest), 34));
    EXPECT_EQ(SeenFor(h).front().user, 42);
}

// ---- addresses and roles --------------------------------------------------------

struct AddressCase {
    const char *name;
    // A function instead of a finished string, since the port is known only after the fixture has
    // started its server.
    std::string (*make)(uint16_t port);
    int role;
    int cache;
    bool accepted;
    const char *logged; // the refusal's log text
};

std::string Port(uint16_t p) { return std::to_string(p); }

// The logged text shows which check refused a row, not just that one did. The row "no_mode" lacks
// stream and token as well, yet the missing slash is what gets reported, because the parts are
// looked for from left to right.
const AddressCase kAddressCases[] = {
    {"live_role2_cache0", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/live/cam1?token=t"; }, 2, 0, true, ""},
    {"live_role1_cache0", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/live/cam1?token=t"; }, 1, 0, false,
     "WELDC_Connect, send cache buf size is <= 0"},
    {"vod_role2_cache0", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/vod/cam1?token=t"; }, 2, 0, false,
     "WELDC_Connect, send cache buf size is <= 0"},
    {"talk_role1", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/talk/cam1?token=t"; }, 1, 100, true, ""},
    {"capital_scheme", [](uint16_t p) { return "QBMP://127.0.0.1:" + Port(p) + "/live/cam1?token=t"; }, 1, 100, false,
     "protocol=QBMP not supported, this version only support qbmp"},
    {"no_token_part", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/live/cam1"; }, 1, 100, false,
     "can not find ?token in url when find stream name"},
    {"empty_token", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/live/cam1?token="; }, 1, 100, false,
     ", require token"},
    {"no_scheme", [](uint16_t) { return std::string("127.0.0.1:1/live/cam1?token=t"); }, 1, 100, false,
     "can not find :// in url when find protocol"},
    {"no_port_colon", [](uint16_t) { return std::string("qbmp://host/live/cam1?token=t"); }, 1, 100, false,
     "can not find : in url when find server ip"},
    {"no_mode", [](uint16_t) { return std::string("qbmp://127.0.0.1:5"); }, 1, 100, false,
     "can not find / in url when find port"},
    {"unknown_mode", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/play/cam1?token=t"; }, 1, 100, false,
     "WELDC_Connect, unknown mode=play"},
    {"role_3", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/live/cam1?token=t"; }, 3, 100, false,
     "WELDC_Connect, unknown role type=3"},
    {"token_over_65535", [](uint16_t p) { return "qbmp://127.0.0.1:" + Port(p) + "/live/cam1?token=" + std::string(65536, 'k'); },
     1, 100, false, "longer than 65535"},
};

class WeldcAddress : public Weldc, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(WeldcAddress, AcceptsOrRefuses)
{
    const AddressCase &c = GetParam();
    WELDC_HANDLE h = connect(c.make(server.port()), c.role, c.cache);
    EXPECT_EQ(h != nullptr, c.accepted);
    // An accepted address has to reach the server, not just give a handle. For a refused one the
    // null handle alone would not tell which rule applied, so the log is searched.
    if (c.accepted)
        EXPECT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    else
        EXPECT_NE(TodayLog().find(c.logged), std::string::npos) << c.logged;
    // The token never reaches the log.
    EXPECT_EQ(TodayLog().find("token=t\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, WeldcAddress, ::testing::ValuesIn(kAddressCases),
                         [](const testing::TestParamInfo<AddressCase> &i) { return i.param.name; });

TEST(WeldAddress, PortIsItsLeadingDigits)
{
    // A bad port is not a parse error. Digits are read up to the first other character, so 80ab
    // gives 80; abc has none and gives 0, and so does 99999999999, which is too large.
    const struct {
        const char *text;
        int port;
    } cases[] = {{"qbmp://1.2.3.4:8080/live/s?token=x", 8080},
                 {"qbmp://1.2.3.4:80ab/live/s?token=x", 80},
                 {"qbmp://1.2.3.4:abc/live/s?token=x", 0},
                 {"qbmp://1.2.3.4:99999999999/live/s?token=x", 0}};
    for (const auto &c : cases) {
        weld::Address a;
        ASSERT_EQ(weld::ParseAddress(c.text, &a), "") << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        EXPECT_EQ(a.server, "1.2.3.4");
        EXPECT_EQ(a.stream, "s");
        EXPECT_EQ(a.token, "x");
    }
    weld::Address a;
    // The stream name runs to the first ?token= and may contain a slash; everything behind that is
    // the token, even a second ?token=.
    ASSERT_EQ(weld::ParseAddress("qbmp://h:1/live/a/b?token=x?token=y", &a), "");
    EXPECT_EQ(a.stream, "a/b");
    EXPECT_EQ(a.token, "x?token=y");
}

TEST_F(Weldc, LettersAsPortFailToConnect)
{
    // The letters parse as port 0, which WELDC_Connect does not refuse. The caller gets a handle
    // and learns of the failure through the event.
    WELDC_HANDLE h = connect("qbmp://127.0.0.1:abc/live/cam1?token=t");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECT_FAILED));
    // A failed stream stays registered until it is closed, so the handle is found here and the -1
    // comes from push.
    EXPECT_EQ(WELDC_SendData(h, 0x0D01, "x", 1, 0, 0), -1) << "a failed stream sends nothing";
}

// ---- handshake endings ----------------------------------------------------------

struct HandshakeCase {
    const char *name;
    WeldServer::Options options;
    int recvTimeoutMs;
};

class WeldcHandshake : public Weldc, public ::testing::WithParamInterface<HandshakeCase> {};

// A failed handshake does not give the handle back: the stream stays in the registry, and the
// caller still has to close it.
TEST_P(WeldcHandshake, FailureReportsConnectFailedAndKeepsTheHandle)
{
    server.setOptions(GetParam().options);
    // Has to be set before connecting, because the connect thread starts inside that call.
    weld::Timings().recvTimeoutMs = GetParam().recvTimeoutMs;
    WELDC_HANDLE h = connect(address());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECT_FAILED));
    EXPECT_EQ(CountEvents(h, WELDC_EVENT_CONNECTED), 0);
    // Still registered: the close finds it, a second one does not.
    WELDC_Close(h);
    forget(h);
    const std::string hs = weld::HandleText(h);
    // The comma after the handle keeps a longer number that begins with the same digits from
    // matching.
    EXPECT_NE(TodayLog().find("WELDC_Close, find handle=" + hs + ","), std::string::npos);
    WELDC_Close(h);
    EXPECT_NE(TodayLog().find("WELDC_Close, cannot find handle=" + hs), std::string::npos);
}

WeldServer::Options Refusing()
{
    WeldServer::Options o;
    o.result = 1;
    return o;
}
WeldServer::Options OverLong()
{
    WeldServer::Options o;
    // The largest int32_t, so a check for negative lengths alone would let it through.
    o.announcedLength = 0x7FFFFFFF;
    return o;
}
WeldServer::Options Short()
{
    WeldServer::Options o;
    o.announcedLength = 3; // fewer than 4 result bytes
    return o;
}
WeldServer::Options Silent()
{
    WeldServer::Options o;
    o.answer = false;
    return o;
}

// The last two cases leave the client waiting for bytes that do not come, so they end only by the
// timeout; 300 ms keeps them short. The first two get an answer to judge and keep the usual 5000.
INSTANTIATE_TEST_SUITE_P(Endings, WeldcHandshake,
                         ::testing::Values(HandshakeCase{"refused", Refusing(), 5000},
                                           HandshakeCase{"over_long_response", OverLong(), 5000},
                                           HandshakeCase{"response_shorter_than_result", Short(), 300},
                                           HandshakeCase{"no_answer", Silent(), 300}),
                         [](const testing::TestParamInfo<HandshakeCase> &i) { return i.param.name; });

TEST_F(Weldc, AnyResponseTypeIsTheResponse)
{
    WeldServer::Options o;
    // The handshake takes the first message as the answer whatever its type. Once connected, the
    // same number ends the stream, as the case "local_event_number" shows.
    o.responseType = 0x0E01;
    server.setOptions(o);
    WELDC_HANDLE h = connect(address());
    EXPECT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
}

// ---- sending ----------------------------------------------------------------------

TEST_F(Weldc, SendCacheTakesOneMessagePastItsSize)
{
    WeldServer::Options o;
    o.holdResponse = true; // messages wait in the queue while connecting
    server.setOptions(o);
    // The cache of 100 bytes is compared with what already waits, before the new message is added.
    // With 0 waiting a is taken, with 60 b is taken too, and with 120 c gets 0.
    WELDC_HANDLE h = connect(address("vod"), 1, 100);
    ASSERT_NE(h, nullptr);
    const std::string a(60, 'a'), b(60, 'b'), c(60, 'c');
    EXPECT_EQ(WELDC_SendData(h, 0x0D01, a.data(), 60, 1, 2), 60);
    EXPECT_EQ(WELDC_SendData(h, 0x0D02, b.data(), 60, 3, 4), 60);
    EXPECT_EQ(WELDC_SendData(h, 0x0D03, c.data(), 60, 5, 6), 0);
    server.releaseResponses();
    ASSERT_TRUE(server.waitMessages(0, 2, 20000));
    // Exactly two messages in the order they were queued: the refused c left no trace on the wire.
    const auto got = server.messages(0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, 0x0D01);
    EXPECT_EQ(got[0].payload, a);
    EXPECT_EQ(got[0].pts, 1u);
    EXPECT_EQ(got[1].payload, b);
    EXPECT_EQ(got[1].dts, 4u);
}

TEST_F(Weldc, SendDataRefusals)
{
    WELDC_HANDLE h = connect(address("talk"), 1, 1 << 20);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    WELDC_HANDLE viewer = connect(address("live", "cam2"), 2, 0); // the server's second connection
    ASSERT_TRUE(WaitEvent(viewer, WELDC_EVENT_CONNECTED));
    const std::string meta(40, 'm');
    // Metadata needs its full 40 bytes, so 39 is refused before the stream is even looked up.
    EXPECT_EQ(WELDC_SendData(h, 0x0DF0, meta.data(), 39, 0, 0), -1);
    EXPECT_EQ(WELDC_SendData(h, 0x0DF0, meta.data(), 40, 0, 0), 40);
    EXPECT_EQ(WELDC_SendData(h, 0x0E04, "x", 1, 0, 0), -1) << "server events are not sent";
    EXPECT_EQ(WELDC_SendData(h, 0x0D01, "x", 0, 0, 0), -1);
    EXPECT_EQ(WELDC_SendData(h, 0x0D01, "x", 1, -1, 0), -1);
    EXPECT_EQ(WELDC_SendData(nullptr, 0x0D01, "x", 1, 0, 0), -1);
    EXPECT_EQ(WELDC_SendData(viewer, 0x0D01, "x", 1, 0, 0), -1) << "role 2 in live mode only receives";
    EXPECT_EQ(WELDC_SendData(h, 0x0C01, "cmd", 3, 0, 0), 3);
    // Of all the calls on h only the metadata and the command were accepted, so they must be
    // messages 0 and 1; a refused call that still sent something would shift them.
    ASSERT_TRUE(server.waitMessages(0, 2, 20000));
    EXPECT_EQ(server.messages(0)[0].payload, meta);
    EXPECT_EQ(server.messages(0)[1].type, 0x0C01);
}

TEST_F(Weldc, FailedSendEndsTheStreamWithoutAnotherHeader)
{
    weld::Timings().sendTimeoutMs = 300;
    // 64 MiB holds all 24 messages of 1 MiB, so a full cache cannot be the reason for a refused
    // send; only the stream's end can.
    WELDC_HANDLE h = connect(address("vod"), 1, 64 << 20);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    ASSERT_TRUE(server.waitConnections(1, 5000));
    server.setReading(0, false);
    // Far more than the socket buffers hold: the send thread must time out.
    const int kSize = 1 << 20;
    int queued = 0;
    for (int i = 0; i < 24; ++i) {
        const std::string payload(size_t(kSize), char('a' + i));
        // Counted rather than assumed to be 24, as the 300 ms timeout may end the stream while
        // this loop still runs, and later calls then return -1.
        if (WELDC_SendData(h, 0x0D01, payload.data(), kSize, uint32_t(i), 0) == kSize)
            ++queued;
    }
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_DISCONNECTED));
    // The server reads on to collect what the sockets still hold. Only after it has seen the
    // client close are its byte counts final.
    server.setReading(0, true);
    ASSERT_TRUE(server.waitClientClosed(0, 20000));
    const auto whole = server.messages(0);
    // Fewer whole messages than were queued proves that the stream ended in the middle of sending.
    ASSERT_LT(int(whole.size()), queued);
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(whole[i].payload, std::string(size_t(kSize), char('a' + i)));
    // After the whole messages: at most the start of the next one, never a
    // further header.
    const std::string bytes = server.receivedBytes(0);
    // Each whole message takes 14 + 1048576 = 1048590 bytes; anything beyond them belongs to the
    // message that was cut off.
    const size_t used = whole.size() * (weld::kHeaderSize + size_t(kSize));
    ASSERT_GE(bytes.size(), used);
    const std::string rest = bytes.substr(used);
    // With 14 bytes or fewer there is no payload to look at. Beyond that the rest must be one
    // header followed by that message's own letter only, so a second header inside it would break
    // the comparison.
    if (rest.size() > weld::kHeaderSize) {
        // The number of whole messages is also the index of the cut one, and so its pts and its
        // letter: after 5 whole messages it has pts 5 and is filled with f.
        const std::string next = WeldServer::header(0x0D01, uint32_t(kSize), uint32_t(whole.size()), 0);
        EXPECT_EQ(rest.substr(0, weld::kHeaderSize), next);
        EXPECT_EQ(rest.substr(weld::kHeaderSize), std::string(rest.size() - weld::kHeaderSize, char('a' + whole.size())));
    }
}

// ---- receiving ----------------------------------------------------------------------

TEST_F(Weldc, PassesDataCommandsAndServerEventsOn)
{
    WELDC_HANDLE h = connect(address(), 2, 0, 99);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    ASSERT_TRUE(server.send(0, 0x0D01, "frame", 0xFFFFFFFF, 0x12345678));
    ASSERT_TRUE(server.send(0, 0x0C01, "command"));
    // Event payloads are not compared, since OnEvent stores only the type.
    ASSERT_TRUE(server.send(0, 0x0E05, "ignored"));
    ASSERT_TRUE(server.send(0, 0x0DF0, std::string(40, 'm')));
    // Record 0 is the connected event, so four messages make five records, and the checks below
    // start at 1.
    ASSERT_TRUE(WaitFor([&] { return SeenForLocked(h).size() >= 5; }));
    const auto seen = SeenFor(h);
    EXPECT_EQ(seen[1].kind, 'd');
    EXPECT_EQ(seen[1].payload, "frame");
    // WELDC_SendData could not send this value, as it refuses negative time stamps, but the
    // receiving side must hand on the full unsigned range.
    EXPECT_EQ(seen[1].pts, 0xFFFFFFFFu);
    EXPECT_EQ(seen[1].dts, 0x12345678u);
    EXPECT_EQ(seen[1].user, 99);
    EXPECT_EQ(seen[2].kind, 'c');
    EXPECT_EQ(seen[2].payload, "command");
    EXPECT_EQ(seen[3].kind, 'e');
    EXPECT_EQ(seen[3].type, 0x0E05);
    EXPECT_EQ(seen[4].type, 0x0DF0);
}

struct EndCase {
    const char *name;
    std::string bytes;
};

class WeldcEnd : public Weldc, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WeldcEnd, BadInputEndsTheStream)
{
    WELDC_HANDLE h = connect(address(), 2, 0);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    ASSERT_TRUE(server.sendRaw(0, GetParam().bytes));
    EXPECT_TRUE(WaitEvent(h, WELDC_EVENT_DISCONNECTED));
    // Checked after the disconnected event, so a data or command callback made for the bad bytes
    // would already be recorded.
    for (const auto &s : SeenFor(h))
        EXPECT_EQ(s.kind, 'e') << "nothing of the bad input reaches a data callback";
}

// Most rows break one rule of the header: a type that only the client raises, a length of 0, an
// unknown type, a length beyond the limit. The garbage is longer than 14 bytes, so it is read as a
// complete header and not as one still arriving.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WeldcEnd,
    ::testing::Values(EndCase{"local_event_number", WeldServer::header(0x0E01, 1, 0, 0) + "x"},
                      EndCase{"zero_length", WeldServer::header(0x0D01, 0, 0, 0)},
                      EndCase{"unknown_type", WeldServer::header(0x7777, 2, 0, 0) + "xy"},
                      EndCase{"huge_length", WeldServer::header(0x0D01, 0xFFFFFFFF, 0, 0) + "abc"},
                      EndCase{"garbage", std::string("\x13\x37garbage-garbage-garbage", 24)}),
    [](const testing::TestParamInfo<EndCase> &i) { return i.param.name; });

TEST_F(Weldc, PeerClosingEndsTheStream)
{
    WELDC_HANDLE h = connect(address(), 2, 0);
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    // The server's orderly close must be reported just like an error on the stream.
    server.closeConnection(0);
    EXPECT_TRUE(WaitEvent(h, WELDC_EVENT_DISCONNECTED));
}

TEST_F(Weldc, NewConnectionGetsNoneOfAnEndedOnesBytes)
{
    WELDC_HANDLE first = connect(address("live", "one"), 2, 0);
    ASSERT_TRUE(WaitEvent(first, WELDC_EVENT_CONNECTED));
    ASSERT_TRUE(server.send(0, 0x0D01, "for-one"));
    // The connected event and the one data message make two.
    ASSERT_TRUE(WaitFor([&] { return SeenForLocked(first).size() >= 2; }));
    WELDC_Close(first);
    forget(first);
    // Using the old value is harmless, because a handle is only looked up, and this one is no
    // longer registered.
    EXPECT_EQ(WELDC_SendData(first, 0x0D01, "x", 1, 0, 0), -1) << "a closed handle is refused";

    WELDC_HANDLE second = connect(address("live", "two"), 2, 0);
    ASSERT_NE(second, first);
    ASSERT_TRUE(WaitEvent(second, WELDC_EVENT_CONNECTED));
    ASSERT_TRUE(server.send(1, 0x0D02, "for-two"));
    ASSERT_TRUE(WaitFor([&] { return SeenForLocked(second).size() >= 2; }));
    const auto seen = SeenFor(second);
    EXPECT_EQ(seen[1].payload, "for-two");
    for (const auto &s : seen)
        EXPECT_NE(s.payload, "for-one");
    // Still the two from before the close: closing raised no disconnected event, and the second
    // stream's data did not come in under the first handle.
    EXPECT_EQ(SeenFor(first).size(), 2u) << "nothing more for the closed stream";
}

// ---- closing ---------------------------------------------------------------------------

TEST_F(Weldc, CloseFromItsOwnCallbacks)
{
    // Two moments at which the stream's own thread is inside a callback: right after the
    // handshake, and later while it receives, where 0x0E06 is an event sent by the server.
    for (int32_t when : {int32_t(WELDC_EVENT_CONNECTED), int32_t(0x0E06)}) {
        std::mutex m;
        WELDC_HANDLE target = nullptr;
        bool closed = false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // The hook refers to locals of this pass, so it has to be removed before they go out
            // of scope.
            g_onEvent = [&](const Seen &s) {
                std::lock_guard<std::mutex> l(m);
                if (s.handle == target && s.type == when && !closed) {
                    WELDC_Close(s.handle);
                    closed = true;
                }
            };
        }
        {
            // The connected event may fire before connect has returned. Holding m makes the hook
            // wait until target is set; otherwise it would compare with null and miss its only
            // chance to close.
            std::lock_guard<std::mutex> l(m);
            target = connect(address());
            ASSERT_NE(target, nullptr);
        }
        if (when != WELDC_EVENT_CONNECTED) {
            ASSERT_TRUE(WaitEvent(target, WELDC_EVENT_CONNECTED));
            // Each pass opens a new connection on the same server, so the stream under test is
            // always the last one.
            ASSERT_TRUE(server.send(server.connectionCount() - 1, uint16_t(when), "e"));
        }
        ASSERT_TRUE(WaitEvent(target, when));
        // WaitEvent returns as soon as the record is stored, which can be before the hook has
        // closed the stream, so the flag is waited for as well. Taking m under g_mutex cannot
        // deadlock, since OnEvent has released g_mutex before the hook takes m.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> l(m);
            return closed;
        }));
        forget(target);
        // The closing call takes the handle out of the registry at once, even though the stream's
        // thread may still be ending.
        EXPECT_EQ(WELDC_SendData(target, 0x0D01, "x", 1, 0, 0), -1);
        // Nobody joins the thread after such a close. The closed connection is the sign that it
        // has finished with the socket, and only then is the count below worth checking.
        ASSERT_TRUE(server.waitClientClosed(server.connectionCount() - 1, 20000));
        EXPECT_EQ(CountEvents(target, WELDC_EVENT_DISCONNECTED), 0) << "a closed stream says nothing more";
        std::lock_guard<std::mutex> lock(g_mutex);
        g_onEvent = nullptr;
    }
}

TEST_F(Weldc, CloseTwiceAndNullAreRefusedQuietly)
{
    WELDC_HANDLE h = connect(address());
    ASSERT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
    // Called from the test's thread, so it returns only after the stream's connect thread has
    // ended, and the counts below are final.
    WELDC_Close(h);
    forget(h);
    EXPECT_TRUE(server.waitClientClosed(0, 20000));
    EXPECT_EQ(CountEvents(h, WELDC_EVENT_DISCONNECTED), 0) << "a closing stream raises no disconnected";
    WELDC_Close(h);
    WELDC_Close(nullptr);
    const std::string log = TodayLog();
    EXPECT_NE(log.find("WELDC_Close, cannot find handle=" + weld::HandleText(h)), std::string::npos);
    EXPECT_NE(log.find("WELDC_Close, NULL == hHandle."), std::string::npos);
}

TEST_F(Weldc, NullCallbacksKeepTheRegisteredOnes)
{
    // The three from SetUp must stay. Had the nulls replaced them, OnEvent would record nothing
    // and the wait below would run out.
    WELDC_RegisteCallback(nullptr, nullptr, nullptr);
    WELDC_HANDLE h = connect(address());
    EXPECT_TRUE(WaitEvent(h, WELDC_EVENT_CONNECTED));
}

} // namespace
