// The older-variant stand-in: its handshake answer, its messages and its
// misbehaviour, seen from a plain socket.
#include "mixcserver/mixc_server.h"
#include "vkos/vkos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mixctest;

namespace {

std::vector<uint8_t> readExactly(int fd, size_t n)
{
    // A timeout, a closed peer or an error ends the loop early, so the result may be shorter than
    // n and the caller's comparison fails instead of hanging.
    std::vector<uint8_t> out;
    uint8_t buf[256];
    while (out.size() < n) {
        if (vkos::waitSocket(fd, vkos::kReadable, 5000) <= 0)
            break;
        const ssize_t got = vkos::recvSome(fd, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0)
            break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

std::vector<uint8_t> message(uint16_t type, const std::string& payload)
{
    // The header is six bytes: type in 0 and 1, payload length in 4 and 5, both high byte first;
    // bytes 2 and 3 stay zero. The payload must stay under 65536 bytes for its length to fit.
    std::vector<uint8_t> m(6 + payload.size());
    m[0] = uint8_t(type >> 8);
    m[1] = uint8_t(type);
    m[4] = uint8_t(payload.size() >> 8);
    m[5] = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), m.begin() + 6);
    return m;
}

TEST(MixcServer, AnswersTheHandshakeAsAnOlderServerAndRecords)
{
    MixcServer server;
    ASSERT_TRUE(server.start());
    int err = 0;
    int fd = vkos::tcpConnect("127.0.0.1", server.port(), 5000, &err);
    ASSERT_GE(fd, 0);
    const auto hs = message(1, R"({"mode":"live","stream_name":"cam1","token":"t","role":1})");
    ASSERT_TRUE(vkos::sendAll(fd, hs.data(), hs.size(), 5000));
    // 18 is the 6 header bytes plus the 12 of the JSON text.
    EXPECT_EQ(readExactly(fd, 18), message(2, R"({"result":0})"));

    auto s = server.waitForSession(5000);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->waitForHandshake(5000));
    ASSERT_TRUE(sendEvent(*s, 769, 780));
    EXPECT_EQ(readExactly(fd, 6 + 13), message(769, R"({"event":780})"));
    // 258 is 0x0102, and the 32-bit value fills the four header bytes left.
    ASSERT_TRUE(sendHeaderOnly(*s, 258, 0x10000001u));
    EXPECT_EQ(readExactly(fd, 6), (std::vector<uint8_t>{0x01, 0x02, 0x10, 0x00, 0x00, 0x01}));
    ASSERT_TRUE(sendGarbage(*s, 32, 7));
    EXPECT_EQ(readExactly(fd, 32).size(), 32u);
    s->close();
    uint8_t b;
    // An orderly close makes the socket readable, and the read then gives 0.
    EXPECT_GT(vkos::waitSocket(fd, vkos::kReadable, 5000), 0);
    EXPECT_EQ(vkos::recvSome(fd, &b, 1), 0);
    vkos::closeSocket(fd);
}

} // namespace
