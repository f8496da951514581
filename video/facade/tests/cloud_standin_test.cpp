// The shared library as shipped, with the stand-in cloud library: a cloud
// camera fails to connect within a second (type 0, code 2), and the stand-in
// says once that the cloud is not reachable here.
#include <gtest/gtest.h>
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

std::atomic<int> g_player{0};
std::atomic<int> g_code{0};

void Callback(int player, int type, int code, const char*) {
  if (type == 0 && player == g_player && g_code == 0) g_code = code;
}

const char* kCamera =
    "{\"p2p_connections\":[{\"device_id\":\"DEV-9\",\"token\":\"t\",\"p2p_nodes\":[{"
    "\"address_type\":\"IPV4\",\"node_type\":\"COMMON\",\"tcp_port\":7020,\"udp_port\":6000,"
    "\"address\":[\"127.0.0.1\"]}]}]}";

TEST(CloudStandin, CloudCameraFailsWithinASecond) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string logs = std::string(cwd) + "/logs";
  miravant_player_log_config(logs.c_str(), 1);
  ASSERT_EQ(miravant_player_init(), 0);
  miravant_player_register_callback(&Callback);
  for (int round = 0; round < 2; ++round) {
    g_code = 0;
    auto start = std::chrono::steady_clock::now();
    int id = miravant_player_connect(kCamera, 0, 0);
    ASSERT_NE(id, 0);
    g_player = id;
    while (g_code == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_code, 2) << "round " << round;
    miravant_player_disconnect(id);
  }
  miravant_player_reset();
  miravant_player_release();
  std::ifstream f(logs + "/pxnc.log");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  size_t first = text.find("not reachable");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("not reachable", first + 1), std::string::npos);
}

}  // namespace
