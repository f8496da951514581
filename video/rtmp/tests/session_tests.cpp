#include "interrupt_probe.h"
#include "qmc_context.h"
#include "rtmpserver/rtmp_standin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace qmc;
using rtmptest::Received;

namespace {

// ---- addresses ------------------------------------------------------------

struct AddressCase {
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char* name;
    const char* url;
    const char* host;
    const char* port;
    const char* app;
    const char* stream;
    // Equal to the host when the address has one but names no vhost.
    const char* vhost;
    // Runs from the question mark on; the same text also stays inside app.
    const char* param;
    const char* tcUrl; // nullptr: the host is not resolved here
};

class QmcAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(QmcAddress, Parts)
{
    const auto& c = GetParam();
    Context ctx(c.url, "qms1.0");
    // Parsing succeeds even for an address with no slash or scheme, which just leaves parts empty.
    // Such an address fails later, in Handshake.
    ASSERT_EQ(ctx.ParseUrl(), 0);
    EXPECT_EQ(ctx.host(), c.host);
    EXPECT_EQ(ctx.port(), c.port);
    EXPECT_EQ(ctx.app(), c.app);
    EXPECT_EQ(ctx.stream(), c.stream);
    EXPECT_EQ(ctx.vhost(), c.vhost);
    EXPECT_EQ(ctx.param(), c.param);
    if (c.tcUrl) {
        // The lookup has to come first, because the default vhost is replaced by the resolved
        // address. The rows that reach this line use numeric hosts and need no name server.
        ASSERT_EQ(ctx.ResolveHost(), 0);
        EXPECT_EQ(ctx.TcUrlForConnect(), c.tcUrl);
    }
}

// Everything after the last slash is the stream and what lies between host and that slash is the
// application. For "vhost_query" this gives "live?vhost=v1" and "cam01". The connect address then
// puts v1 in the host's place and appends param to the application, so the query appears twice.
// The comma and dot rows have no question mark, so param is empty and nothing is appended. Port
// 1935 is left out of the connect address, while 1936 is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, QmcAddress,
    ::testing::Values(
        AddressCase{"plain", "rtmp://10.0.0.5/live/cam01", "10.0.0.5", "1935", "live", "cam01", "10.0.0.5", "",
                    "rtmp://10.0.0.5/live"},
        AddressCase{"port", "rtmp://10.0.0.5:1936/live/cam01", "10.0.0.5", "1936", "live", "cam01", "10.0.0.5", "",
                    "rtmp://10.0.0.5:1936/live"},
        AddressCase{"vhost_query", "rtmp://10.0.0.5/live?vhost=v1/cam01", "10.0.0.5", "1935", "live?vhost=v1", "cam01",
                    "v1", "?vhost=v1", "rtmp://v1/live?vhost=v1?vhost=v1"},
        AddressCase{"default_vhost_takes_the_ip", "rtmp://10.0.0.5/live?vhost=__defaultVhost__/cam01", "10.0.0.5",
                    "1935", "live?vhost=__defaultVhost__", "cam01", "__defaultVhost__", "?vhost=__defaultVhost__",
                    "rtmp://10.0.0.5/live?vhost=__defaultVhost__?vhost=__defaultVhost__"},
        AddressCase{"comma_separators_only_in_the_copy", "rtmp://10.0.0.5/live,vhost,v2/cam01", "10.0.0.5", "1935",
                    "live,vhost,v2", "cam01", "v2", "", "rtmp://v2/live,vhost,v2"},
        AddressCase{"dots_separators", "rtmp://10.0.0.5/live...vhost...v3/cam", "10.0.0.5", "1935",
                    "live...vhost...v3", "cam", "v3", "", "rtmp://v3/live...vhost...v3"},
        AddressCase{"query_with_more_after_vhost", "rtmp://10.0.0.5/live?vhost=v4&&token=abc/cam", "10.0.0.5", "1935",
                    "live?vhost=v4&&token=abc", "cam", "v4", "?vhost=v4&&token=abc",
                    "rtmp://v4/live?vhost=v4&&token=abc?vhost=v4&&token=abc"},
        AddressCase{"deeper_application", "rtmp://cams.example:1940/app/sub/stream", "cams.example", "1940", "app/sub",
                    "stream", "cams.example", "", nullptr},
        AddressCase{"no_slash", "cam01", "", "", "", "", "", "", nullptr},
        AddressCase{"no_scheme", "10.0.0.5/live/cam01", "", "", "", "cam01", "", "", nullptr}),
    [](const ::testing::TestParamInfo<AddressCase>& i) { return std::string(i.param.name); });

// The "invalid" top-level domain is reserved and never resolves. The second address parses to an
// empty host, and the result is the same.
TEST(QmcAddressLookup, UnresolvableHostGivesMinusOne)
{
    Context ctx("rtmp://no-such-host.invalid/live/cam01", "qms1.0");
    EXPECT_EQ(ctx.Handshake(), -1);
    Context empty("cam01", "qms1.0");
    EXPECT_EQ(empty.Handshake(), -1);
}

// ---- against the stand-in server -------------------------------------------

constexpr int kWait = 10000;

class QmcSession : public ::testing::Test {
protected:
    // ASSERT macros need a function returning void, so this helper and the two below leave their
    // results in the members.
    void open(rtmptest::ServerOptions o = {}, const std::string& ext = "qms1.0")
    {
        server.reset(new rtmptest::StandinServer(o));
        ASSERT_TRUE(server->start());
        url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live/cam01";
        ctx.reset(new Context(url, ext, flag));
        ASSERT_EQ(ctx->Handshake(), 0);
        // The server's end is fetched once the client's handshake is done; tests send and inspect
        // through it.
        peer = server->waitForSession(kWait);
        ASSERT_TRUE(peer);
    }
    void openPlaying(rtmptest::ServerOptions o = {})
    {
        open(o);
        ASSERT_EQ(ctx->ConnectApp(), 0);
        ASSERT_EQ(ctx->Play(), 0);
        // Play returning 0 is the client's view. Waiting for the peer's state as well ensures that
        // tags sent next go to a stream the server regards as playing.
        ASSERT_TRUE(peer->waitPlaying(kWait));
    }
    void openPublishing()
    {
        open();
        ASSERT_EQ(ctx->ConnectApp(), 0);
        ASSERT_EQ(ctx->Publish(), 0);
        ASSERT_TRUE(peer->waitPublishing(kWait));
    }
    void TearDown() override
    {
        // The client goes first and the server last, so the server object is still there while the
        // session and the peer are released.
        ctx.reset();
        peer.reset();
        server.reset();
    }
    // gtest builds a new fixture object for every test, so a flag set in one test is not seen by
    // the next.
    std::shared_ptr<InterruptFlag> flag = std::make_shared<InterruptFlag>();
    std::unique_ptr<rtmptest::StandinServer> server;
    std::unique_ptr<Context> ctx;
    std::shared_ptr<rtmptest::Session> peer;
    std::string url;
};

struct ExtCase {
    const char* name;
    const char* serverExt;
};

class QmcSessionExt : public QmcSession, public ::testing::WithParamInterface<ExtCase> {};

TEST_P(QmcSessionExt, ConnectSendsExtprotocolAndReadsItBack)
{
    rtmptest::ServerOptions o;
    o.extprotocol = GetParam().serverExt;
    open(o);
    ASSERT_EQ(ctx->ConnectApp(), 0);
    EXPECT_EQ(ctx->ServerExtProtocol(), GetParam().serverExt);

    Received r;
    ASSERT_TRUE(peer->waitForCommand("connect", kWait, &r));
    EXPECT_EQ(r.cmd.transactionId, 1);
    // The first argument is the usual command object; extprotocol travels in a second object of
    // its own.
    ASSERT_EQ(r.cmd.args.size(), 2u);
    EXPECT_EQ(r.cmd.args[0].prop("app")->text, "live");
    EXPECT_EQ(r.cmd.args[0].prop("tcUrl")->text, "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live");
    EXPECT_EQ(r.cmd.args[0].prop("flashVer")->text, "WIN 12,0,0,41");
    EXPECT_EQ(r.cmd.args[1].prop("extprotocol")->text, "qms1.0");
    // The window acknowledgement size follows the connect command.
    ASSERT_TRUE(peer->waitFor([](const Received& m) { return m.msg.type == vkrtmp::kMsgWindowAckSize; }, kWait, &r));
    // Big-endian: 0x002625A0 is 2500000.
    EXPECT_EQ(r.msg.payload, (std::vector<uint8_t>{0x00, 0x26, 0x25, 0xA0}));
}

INSTANTIATE_TEST_SUITE_P(Table, QmcSessionExt,
                         ::testing::Values(ExtCase{"server_with_extprotocol", "qms1.0"},
                                           ExtCase{"server_without_extprotocol", ""}),
                         [](const ::testing::TestParamInfo<ExtCase>& i) { return std::string(i.param.name); });

TEST_F(QmcSession, RefusedConnect)
{
    rtmptest::ServerOptions o;
    o.connect = rtmptest::ConnectAnswer::Refuse;
    open(o);
    EXPECT_EQ(ctx->ConnectApp(), vkrtmp::kErrRefused);
    EXPECT_EQ(ctx->ServerExtProtocol(), "");
}

// The handshake succeeds and only the connect command stays unanswered. The timeout is shortened
// after open, so the handshake still runs with the session's initial setting.
TEST_F(QmcSession, SilentServerTimesOut)
{
    rtmptest::ServerOptions o;
    o.connect = rtmptest::ConnectAnswer::Silent;
    open(o);
    ctx->SetRecvTimeout(300000);
    EXPECT_EQ(ctx->ConnectApp(), QMC_ERROR_SOCKET_TIMEOUT);
}

TEST_F(QmcSession, PlayCreatesTheStreamAndPlaysIt)
{
    openPlaying();
    EXPECT_EQ(ctx->streamId(), peer->streamId());
    EXPECT_EQ(ctx->SetRecvBuffer(262144), 0);
    EXPECT_EQ(ctx->SetSendBuffer(32768), 0);
    Received r;
    ASSERT_TRUE(peer->waitForCommand("createStream", kWait));
    ASSERT_TRUE(peer->waitForCommand("play", kWait, &r));
    // createStream hands out the stream id, and play must be sent on that stream. Its first
    // argument is a null in the place of the command object, so the name comes second.
    EXPECT_EQ(r.msg.streamId, peer->streamId());
    ASSERT_GE(r.cmd.args.size(), 2u);
    EXPECT_EQ(r.cmd.args[0].type, vkrtmp::Amf0Type::Null);
    EXPECT_EQ(r.cmd.args[1].text, "cam01");
}

TEST_F(QmcSession, PublishSendsTheFourCommandsInOrder)
{
    openPublishing();
    EXPECT_EQ(ctx->streamId(), peer->streamId());
    std::vector<std::string> names;
    Received publish;
    for (const auto& r : peer->received())
        if (r.isCommand) {
            names.push_back(r.cmd.name);
            if (r.cmd.name == "publish")
                publish = r;
        }
    // The peer has already reached its publishing state, so the record holds all five names,
    // listed in order of arrival. The publish command itself carries a null, the stream name and
    // "live".
    EXPECT_EQ(names, (std::vector<std::string>{"connect", "releaseStream", "FCPublish", "createStream", "publish"}));
    ASSERT_EQ(publish.cmd.args.size(), 3u);
    EXPECT_EQ(publish.cmd.args[1].text, "cam01");
    EXPECT_EQ(publish.cmd.args[2].text, "live");
    EXPECT_EQ(publish.msg.streamId, peer->streamId());
}

TEST_F(QmcSession, PlayReadSkipsControlAndAnswersPings)
{
    openPlaying();
    // The ping goes out before the video on the same connection, so reading up to the video takes
    // the client past it. The answer is checked last because it still has to travel back.
    ASSERT_TRUE(peer->sendPing(1234));
    ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgVideo, 40, {0x17, 0x01, 0, 0, 0, 0xAB}));
    int type = -1;
    uint32_t ts = 0;
    std::vector<uint8_t> data;
    // The status messages that follow play are still queued and come out before the video, so the
    // loop passes over them.
    for (;;) {
        ASSERT_EQ(ctx->ReadPacket(&type, &ts, &data, false), 0);
        ASSERT_NE(type, 0) << "a control message came out in play mode";
        if (type == QMC_RTMP_VIDEO)
            break;
        EXPECT_EQ(type, QMC_RTMP_COMMAND); // onStatus
        EXPECT_EQ(ts, 0u);
    }
    EXPECT_EQ(ts, 40u);
    EXPECT_EQ(data, (std::vector<uint8_t>{0x17, 0x01, 0, 0, 0, 0xAB}));
    EXPECT_TRUE(peer->waitForPong(1234, kWait));
}

TEST_F(QmcSession, PublishReadReturnsTypeZeroForControl)
{
    openPublishing();
    // The stand-in sends "stream begin" (a user control message) first.
    int type = -1;
    // ts and data start out non-zero and non-empty, so the checks below show that the call itself
    // resets them for a control message.
    uint32_t ts = 1;
    std::vector<uint8_t> data{1};
    ASSERT_EQ(ctx->ReadPacket(&type, &ts, &data, true), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(ts, 0u);
    EXPECT_TRUE(data.empty());
    ASSERT_EQ(ctx->ReadPacket(&type, &ts, &data, true), 0);
    EXPECT_EQ(type, QMC_RTMP_COMMAND);
    // A wait of 0 returns at once, and the result 0 means that no message is there. The two reads
    // above have taken what the server sent after publish.
    EXPECT_EQ(ctx->WaitMessage(0), 0); // nothing more waiting
}

TEST_F(QmcSession, WritePacketChunkStreamsAndTimestamps)
{
    open();
    ASSERT_EQ(ctx->ConnectApp(), 0);
    ASSERT_EQ(ctx->Publish(), 0);
    const uint32_t sid = ctx->streamId();
    ASSERT_EQ(ctx->WritePacket(QMC_RTMP_AUDIO, 40, {0xA1}), 0);
    ASSERT_EQ(ctx->WritePacket(QMC_RTMP_VIDEO, 80, {0xB2}), 0);
    ASSERT_EQ(ctx->WritePacket(QMC_RTMP_DATA, 99, vkrtmp::amf0Encode({vkrtmp::Amf0Value::makeString("onTest")})), 0);
    ASSERT_EQ(ctx->WritePacket(QMC_RTMP_COMMAND, 5, vkrtmp::amf0Encode({vkrtmp::Amf0Value::makeString("testCall")})), 0);
    // The call reports success although nothing goes out, so the return value cannot show the
    // drop; the record is checked for it below.
    ASSERT_EQ(ctx->WritePacket(5, 7, {0xC3, 0, 0, 0}), 0); // dropped
    // Serves as an end marker: messages arrive in the order sent, so once 0xFF is there, all
    // earlier ones are too.
    ASSERT_EQ(ctx->WritePacket(QMC_RTMP_AUDIO, 777, {0xFF}), 0);
    ASSERT_TRUE(peer->waitFor([](const Received& r) { return r.msg.payload == std::vector<uint8_t>{0xFF}; }, kWait));

    struct Expect {
        uint8_t type;
        uint32_t csid, ts;
    };
    std::vector<Expect> got;
    for (const auto& r : peer->received()) {
        // The publish command uses the same stream id as the packets and would otherwise be
        // counted with them.
        if (r.msg.streamId != sid || (r.msg.type == vkrtmp::kMsgAmf0Command && r.cmd.name == "publish"))
            continue;
        got.push_back({r.msg.type, r.msg.csid, r.msg.timestamp});
    }
    ASSERT_EQ(got.size(), 5u);
    // Audio uses chunk stream 7 and video 6, both with the timestamp given. Data goes on 4 and
    // commands on 3 with timestamp 0, although 99 and 5 were passed in.
    const Expect want[] = {{8, 7, 40}, {9, 6, 80}, {18, 4, 0}, {20, 3, 0}, {8, 7, 777}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << i;
        EXPECT_EQ(got[i].csid, want[i].csid) << i;
        EXPECT_EQ(got[i].ts, want[i].ts) << i;
    }
    size_t windows = 0;
    for (const auto& r : peer->received())
        windows += r.msg.type == vkrtmp::kMsgWindowAckSize ? 1 : 0;
    EXPECT_EQ(windows, 1u); // only the one after connect: type 5 was not sent
}

TEST_F(QmcSession, PeerChunkSizeAndAcknowledgementWindows)
{
    rtmptest::ServerOptions o;
    o.windowAckSize = 5000;
    o.chunkSize = 4096;
    openPlaying(o);
    // At a chunk size of 4096 each tag takes five chunks, four full ones and one of 3616 bytes.
    // The client can put it together only if it has taken over the server's announced size.
    std::vector<uint8_t> tag(20000);
    // The counting pattern makes a lost or extra byte shift the rest, so a chunk header mistaken
    // for data shows up in the comparison.
    for (size_t i = 0; i < tag.size(); ++i)
        tag[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(peer->sendTag(vkrtmp::kMsgVideo, 40u * i, tag));
    int videos = 0, type = 0;
    uint32_t ts = 0;
    std::vector<uint8_t> data;
    while (videos < 4) {
        ASSERT_EQ(ctx->ReadPacket(&type, &ts, &data, false), 0);
        if (type == QMC_RTMP_VIDEO) {
            EXPECT_EQ(data, tag);
            ++videos;
        }
    }
    // 80000 bytes read through a 5000-byte window: acknowledged up to at
    // least the last window (bytes that arrive together share one).
    EXPECT_TRUE(peer->waitFor(
        [](const Received& r) {
            const auto& p = r.msg.payload;
            // An acknowledgement carries the running byte count as four big-endian bytes. The
            // bound is the 80000 bytes of tags less one window of 5000.
            return r.msg.type == vkrtmp::kMsgAck && p.size() == 4
                && ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]) >= 75000;
        },
        kWait));
}

TEST_F(QmcSession, GarbageEndsTheReadWithAnError)
{
    openPlaying();
    // A type-3 chunk on a chunk stream that never had a header.
    ASSERT_TRUE(peer->sendRaw({0xC9, 0xDE, 0xAD, 0xBE, 0xEF}));
    int type = 0;
    uint32_t ts = 0;
    std::vector<uint8_t> data;
    int r = 0;
    // The status messages sent before the garbage are still valid, so the first reads may succeed.
    while (r == 0)
        r = ctx->ReadPacket(&type, &ts, &data, false);
    EXPECT_EQ(r, vkrtmp::kErrChunk);
}

TEST_F(QmcSession, CutMessageEndsTheReadWithAnError)
{
    openPlaying();
    // A video message announcing 1000 bytes; 50 arrive, then the close.
    std::vector<uint8_t> cut = {0x06, 0, 0, 0, 0x00, 0x03, 0xE8, 0x09, 1, 0, 0, 0};
    // In the header 0x06 means a full header on chunk stream 6, three bytes of timestamp follow,
    // then 00 03 E8 for the length of 1000, 09 for video and the stream id 1 in little-endian. The
    // filler brings the body to 50 bytes.
    cut.resize(cut.size() + 50, 0x11);
    ASSERT_TRUE(peer->sendRaw(cut));
    peer->close();
    int type = 0;
    uint32_t ts = 0;
    std::vector<uint8_t> data;
    int r = 0;
    while (r == 0)
        r = ctx->ReadPacket(&type, &ts, &data, false);
    // The close in mid-message is reported as a read error, distinct from a timeout, and the
    // partial body never comes out as a packet.
    EXPECT_EQ(r, QMC_ERROR_SOCKET_READ);
}

TEST_F(QmcSession, InterruptEndsAWaitingRead)
{
    openPlaying();
    // The probe may set the flag before or while the read blocks. Looping until an error gets past
    // the queued status messages, so the operation ends only through the flag or a real failure.
    const auto r = qmctest::interruptDuring(*flag, [&] {
        int type = 0, ret = 0;
        uint32_t ts = 0;
        std::vector<uint8_t> data;
        while (ret == 0)
            ret = ctx->ReadPacket(&type, &ts, &data, false);
        return ret;
    });
    // An interrupt gives the same code as an expired timeout; the time check below tells the two
    // apart.
    EXPECT_EQ(r.result, QMC_ERROR_SOCKET_TIMEOUT);
    EXPECT_LT(r.msAfterStop, 1000);
    // The flag stays set after the read has ended, so a later wait fails as well.
    EXPECT_LT(ctx->WaitMessage(1000), 0);
}

TEST_F(QmcSession, StopBeforeTheSessionStartsIsNotLost)
{
    server.reset(new rtmptest::StandinServer());
    ASSERT_TRUE(server->start());
    flag->Set();
    // Built here instead of through open, which expects the handshake to succeed. The flag is set
    // before the session exists, so neither construction nor Handshake may clear it.
    Context c("rtmp://127.0.0.1:" + std::to_string(server->port()) + "/live/cam01", "qms1.0", flag);
    const int64_t t0 = vkos::monotonicMs();
    EXPECT_EQ(c.Handshake(), QMC_ERROR_SOCKET_TIMEOUT);
    EXPECT_LT(vkos::monotonicMs() - t0, 1000);
}

TEST(QmcSessionAmf0, ParseAmf0)
{
    int used = -1;
    EXPECT_EQ(Context::ParseAmf0(nullptr, 5, &used), nullptr);
    // Marker 0x00 means a number and is followed by eight big-endian bytes of a double, here 1.0.
    // The final 0x05 belongs to the next value, so 9 of the 10 bytes are used.
    const uint8_t one[] = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x05};
    EXPECT_EQ(Context::ParseAmf0(one, 0, &used), nullptr);
    // The caller owns the returned value, hence the unique_ptr.
    std::unique_ptr<vkrtmp::Amf0Value> v(Context::ParseAmf0(one, sizeof one, &used));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->number, 1.0);
    EXPECT_EQ(used, 9);
    // One byte short of the marker and its double, the value is refused rather than read past the
    // given length.
    EXPECT_EQ(Context::ParseAmf0(one, 8, &used), nullptr);
}

} // namespace
