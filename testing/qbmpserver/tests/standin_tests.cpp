/*
 * Checks the Annex-B splitter on tiny hand-made streams and the server over real loopback sockets.
 * The client side is written as raw bytes, so the server's output is compared with the wire format
 * itself and not with the library's own decoder. Each server test connects, sends a handshake
 * request, waits for the Session to appear and then for its handshake, and finally reads back what
 * arrived on the socket.
 */
#include "qbmpserver/standin_server.h"

#include "vkos/vkos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace qbmptest;

namespace {

// A player's handshake request for live stream "cam1".
std::vector<uint8_t> handshakeRequest()
{
    const std::string hs = R"({"mode":"live","stream_name":"cam1","token":"t","role":1,"public_key":"","encrypt_method":""})";
    // Type 1 in two bytes, then a four-byte length with the high byte first. Only the lowest
    // length byte is filled in, so the text has to stay below 256 bytes.
    std::vector<uint8_t> out = {0, 1, 0, 0, 0, static_cast<uint8_t>(hs.size())};
    out.insert(out.end(), hs.begin(), hs.end());
    return out;
}

std::vector<uint8_t> nal(std::initializer_list<uint8_t> b)
{
    std::vector<uint8_t> v{0, 0, 0, 1};
    v.insert(v.end(), b);
    return v;
}

TEST(SplitAnnexB, H264GroupsParameterSetsWithKeyFrame)
{
    std::vector<uint8_t> s;
    // Types 7, 8, 5, 1 and 1 after masking with 0x1F. 0x88 and 0x9a have the top bit set, so each
    // slice begins a new picture, and five NAL units become three access units.
    for (auto part : {nal({0x67, 1, 2}), nal({0x68, 3}), nal({0x65, 0x88, 9}), nal({0x41, 0x9a, 7}),
                      nal({0x41, 0x9a, 8})})
        s.insert(s.end(), part.begin(), part.end());
    const auto units = splitAnnexB(s, false);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_TRUE(units[0].key);
    // Each part counts its four-byte start code: 4 + 3, 4 + 2 and 4 + 3.
    EXPECT_EQ(units[0].bytes.size(), 7u + 6u + 7u);
    EXPECT_FALSE(units[1].key);
    EXPECT_FALSE(units[2].key);
}

TEST(SplitAnnexB, H265KeyFrameByIrapType)
{
    std::vector<uint8_t> s;
    // Shifted right by one, the first bytes give types 32, 33, 34, 19 and 1. The 0x80 in the third
    // byte of both slices marks the first slice of a picture.
    for (auto part : {nal({0x40, 1, 5}), nal({0x42, 1, 6}), nal({0x44, 1, 7}), nal({0x26, 1, 0x80}),
                      nal({0x02, 1, 0x80})})
        s.insert(s.end(), part.begin(), part.end());
    const auto units = splitAnnexB(s, true);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(units[0].key);
    EXPECT_FALSE(units[1].key);
}

TEST(StandinServer, AnswersHandshakeAndPing)
{
    StandinServer server;
    ASSERT_TRUE(server.start());
    int err = 0;
    int fd = vkos::tcpConnect("127.0.0.1", server.port(), 2000, &err);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> out = handshakeRequest();
    const std::string ping = R"({"timeout":20000})";
    // The ping, type 0x0401, leaves in the same send as the request, so the server may get both in
    // one read and has to split them.
    out.insert(out.end(), {0x04, 0x01, 0, 0, 0, static_cast<uint8_t>(ping.size())});
    out.insert(out.end(), ping.begin(), ping.end());
    ASSERT_TRUE(vkos::sendAll(fd, out.data(), out.size(), 2000));
    // The connection can be complete before the accept thread has created the Session, hence the
    // wait.
    auto s = server.waitForSession(2000);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForHandshake(2000));
    EXPECT_EQ(s->handshake().stream_name, "cam1");
    const std::string ans = R"({"result":0,"public_key":""})";
    const std::string pong = R"({"timeout":20000})";
    // The order is fixed because one reader thread handles both messages in turn: a 6 + 28 byte
    // answer, then a 6 + 17 byte pong, 57 bytes in all.
    std::vector<uint8_t> expect = {0, 2, 0, 0, 0, static_cast<uint8_t>(ans.size())};
    expect.insert(expect.end(), ans.begin(), ans.end());
    expect.insert(expect.end(), {0x04, 0x02, 0, 0, 0, static_cast<uint8_t>(pong.size())});
    expect.insert(expect.end(), pong.begin(), pong.end());
    std::vector<uint8_t> got;
    uint8_t buf[256];
    // TCP may deliver the replies in pieces; the loop ends when all bytes are there or nothing
    // comes for two seconds.
    while (got.size() < expect.size() && vkos::waitSocket(fd, vkos::kReadable, 2000) > 0) {
        const ssize_t n = vkos::recvSome(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, expect);
    vkos::closeSocket(fd);
    // The close makes the session's read return 0, which ends its loop and sets the flag.
    EXPECT_TRUE(s->waitForPeerClose(2000));
}

} // namespace

// A frame sent as soon as waitForHandshake returns must reach the client
// behind the handshake answer: the client takes the first message as the
// answer whatever its type, so a frame ahead of it is lost. The seam holds
// the answer back until the frame went out (or for a bounded time), which
// makes the early return show every time.
TEST(StandinServer, FrameSentAfterHandshakeWaitFollowsTheAnswer)
{
    std::mutex mu;
    std::condition_variable cv;
    bool frame_sent = false;
    ServerOptions o;
    // Runs on the session's reader thread. While waitForHandshake holds back until the answer is
    // sent, frame_sent cannot turn true in here, so the wait runs its full 1500 ms and the answer
    // then goes out.
    o.before_answer = [&] {
        std::unique_lock<std::mutex> l(mu);
        cv.wait_for(l, std::chrono::milliseconds(1500), [&] { return frame_sent; });
    };
    // Declared after mu, cv and frame_sent, which the hook uses by reference, so the server is
    // destroyed before them.
    StandinServer server(o);
    ASSERT_TRUE(server.start());
    int err = 0;
    int fd = vkos::tcpConnect("127.0.0.1", server.port(), 2000, &err);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> out = handshakeRequest();
    ASSERT_TRUE(vkos::sendAll(fd, out.data(), out.size(), 2000));
    auto s = server.waitForSession(5000);
    ASSERT_TRUE(s);
    // The limit has to be well above the 1500 ms hold.
    ASSERT_TRUE(s->waitForHandshake(10000));
    const uint8_t frame[16] = {0, 0, 0, 1, 0x65};
    QbmpStreamMeta meta{};
    meta.video_codec = 1;
    meta.width = 640;
    meta.height = 360;
    meta.fps = 25;
    ASSERT_TRUE(s->sendFrame(QBMP_DATA_VIDEO_KEY, frame, sizeof frame, 0, meta));
    {
        std::lock_guard<std::mutex> l(mu);
        frame_sent = true;
    }
    cv.notify_all();
    // Message types in arrival order: the answer (2), then the frame.
    std::vector<uint8_t> got;
    uint8_t buf[4096];
    std::vector<uint16_t> types;
    while (types.size() < 2 && vkos::waitSocket(fd, vkos::kReadable, 10000) > 0) {
        const ssize_t n = vkos::recvSome(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
        size_t pos = 0;
        // Every pass parses got again from the start, so the types found earlier are dropped to
        // avoid counting them twice.
        types.clear();
        while (got.size() - pos >= 6) {
            const uint32_t len = uint32_t(got[pos + 2]) << 24 | uint32_t(got[pos + 3]) << 16
                                 | uint32_t(got[pos + 4]) << 8 | got[pos + 5];
            // The payload is not complete yet, so the outer loop reads more.
            if (got.size() - pos - 6 < len)
                break;
            types.push_back(uint16_t(got[pos] << 8 | got[pos + 1]));
            pos += 6 + len;
        }
    }
    // Has to stop the test on failure, as the lines below index both entries.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], 2) << "the frame overtook the handshake answer";
    EXPECT_NE(types[1], 2);
    vkos::closeSocket(fd);
}
