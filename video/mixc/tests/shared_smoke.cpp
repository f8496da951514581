// The shipped shared library through its exports alone: a connection to the
// stand-in server is accepted and ends with code 2 after QMIXC_Close, and
// the plain Qav functions answer beside qbmp_sdk's namespaced ones.
#include "mixcserver/mixc_server.h"
#include "qmixc/qmixc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<int> g_codes;

void onEvent(QMIXC_HANDLE, int32_t code, int32_t)
{
    std::lock_guard<std::mutex> l(g_mu);
    g_codes.push_back(code);
    g_cv.notify_all();
}

bool waitCode(int code)
{
    std::unique_lock<std::mutex> l(g_mu);
    return g_cv.wait_for(l, std::chrono::seconds(10), [&] {
        for (int c : g_codes)
            if (c == code)
                return true;
        return false;
    });
}

TEST(QmixcShared, ConnectsAndClosesThroughItsExports)
{
    mixctest::MixcServer server;
    ASSERT_TRUE(server.start());
    QMIXC_RegisteCallback(onEvent, nullptr, nullptr);
    QMIXC_Init();
    QMIXC_HANDLE h = QMIXC_Connect(server.address("vod").c_str(), 1);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitCode(1));
    EXPECT_EQ(QMIXC_SetPlayBackStartPos(h, 5), 0);
    auto s = server.waitForSession(10000);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->waitForMessage(515, 10000));
    QMIXC_Close(h);
    EXPECT_TRUE(waitCode(2));
    QMIXC_UnInit();
    EXPECT_EQ(QavCalcFrameHeaderSize(250), 32);
}

} // namespace
