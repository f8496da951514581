// The stand-in never pretends a cloud: set-up works, a connection gets an id,
// and once its relay list is given the connection fails (type 1, -9) on a
// thread of the library's own; everything needing a connection fails.
#include <gtest/gtest.h>
#include <pxnclient/pxn_client.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

std::mutex g_lock;
std::condition_variable g_wake;
struct Event {
  int conn, type, code;
  std::thread::id thread;
};
std::vector<Event> g_events;

void OnConnect(int conn, int type, int, int code, const char*) {
  std::lock_guard<std::mutex> g(g_lock);
  g_events.push_back({conn, type, code, std::this_thread::get_id()});
  g_wake.notify_all();
}

TEST(PxnClientStandin, ConnectionFailsWithCodeMinus9AfterItsRelayList) {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string dir = std::string(cwd) + "/pxnc_logs";
  EXPECT_EQ(pxnc_init_sdk(".", 0, "test", 0, 0), 0);
  EXPECT_EQ(pxnc_enable_log(4, dir.c_str(), 6), 0);
  EXPECT_EQ(pxnc_register_callbacks(&OnConnect), 0);
  int a = pxnc_connect_by_skyvault("dev", "", "", 1, 0);
  int b = pxnc_connect_by_skyvault("dev", "", "", 1, 0);
  ASSERT_GE(a, 0);
  ASSERT_NE(a, b);
  {
    // Nothing comes before the relay list.
    std::lock_guard<std::mutex> g(g_lock);
    EXPECT_TRUE(g_events.empty());
  }
  const char* addr[] = {"127.0.0.1"};
  pxnc_mts_node_t node{addr, 1, 6000, 7020, 1, 2};
  ASSERT_EQ(pxnc_set_conn_mts_list(a, 1, &node, 1, "t", 1), 0);
  std::unique_lock<std::mutex> g(g_lock);
  ASSERT_TRUE(g_wake.wait_for(g, std::chrono::seconds(5), [] { return !g_events.empty(); }));
  EXPECT_EQ(g_events[0].conn, a);
  EXPECT_EQ(g_events[0].type, PXNC_EVENT_CONNECT);
  EXPECT_EQ(g_events[0].code, PXN_ERRORCODE_CONNECT_FAILED);
  EXPECT_NE(g_events[0].thread, std::this_thread::get_id());
  g.unlock();

  EXPECT_LT(pxnc_stream_open(a, 1, 1, 0, 1, 7), 0);
  EXPECT_LT(pxnc_vod2_open(a, 1, 1, nullptr), 0);
  EXPECT_LT(pxnc_chat_open(a, 1), 0);
  pxnc_rec_date_list_t dates;
  dates.count = 99;
  EXPECT_LT(pxnc_cmd_get_rec_file_date_list(a, nullptr, &dates), 0);
  EXPECT_EQ(dates.count, 0);
  EXPECT_EQ(pxnc_close_conn(a, 0), 0);
  EXPECT_LT(pxnc_set_conn_mts_list(a, 1, &node, 1, "t", 1), 0);  // closed

  // Said once, however many connections were made.
  std::ifstream f(dir + "/pxnc.log");
  std::stringstream all;
  all << f.rdbuf();
  std::string text = all.str();
  size_t first = text.find("not reachable");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("not reachable", first + 1), std::string::npos);
}

}  // namespace
