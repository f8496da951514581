// Test helper for players over a scripted stream library, driven through the
// flat face: the connection codes the callback received, the facade set up
// with fast timings, and one event table row played through a connection.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "miravant_player_sdk/miravant_player_sdk.h"
#include "player_manager.h"

namespace mvp_test {

struct EventCase {
  const char* name;
  std::vector<int> events;
  std::vector<int> codes;
};

inline std::mutex& CodeLock() {
  static std::mutex m;
  return m;
}
inline std::vector<std::pair<int, int>>& Codes() {  // player, connection code
  static std::vector<std::pair<int, int>> c;
  return c;
}
inline void CodeCallback(int id, int type, int code, const char*) {
  if (type != 0) return;
  std::lock_guard<std::mutex> g(CodeLock());
  Codes().push_back({id, code});
}
inline std::vector<int> CodesOf(int id) {
  std::lock_guard<std::mutex> g(CodeLock());
  std::vector<int> out;
  for (auto& c : Codes())
    if (c.first == id) out.push_back(c.second);
  return out;
}

// Logs in ./logs, fast manager timings, a fake engine; returns the log folder.
inline std::string InitFacadeForScriptedLib() {
  // Kept for the whole run (the facade's threads may use it until exit).
  static FakeEngine* const engine = new FakeEngine();
  mvp::SetPlaybackEngine(engine);
  char cwd[4096];
  std::string logs = std::string(getcwd(cwd, sizeof cwd)) + "/logs";
  miravant_player_log_config(logs.c_str(), 1);
  mvp::CPlayerManager::Instance().SetTimings(mvp::ManagerTimings{400, 150, 20, 3000});
  EXPECT_EQ(miravant_player_init(), 0);
  EXPECT_NE(miravant_player_register_callback(&CodeCallback), 0);
  return logs;
}

// Connects to address, fires each event of the row at it (one at a time,
// each seen before the next, as a real connection's are spread over time)
// and checks the codes the callback received.
inline void PlayEventCase(const std::string& address, const EventCase& c,
                          const std::function<void(const std::string&, int)>& fire) {
  const int id = miravant_player_connect(address.c_str(), 0, 0);
  ASSERT_GT(id, 0);
  for (size_t i = 0; i < c.events.size(); ++i) {
    fire(address, c.events[i]);
    ASSERT_TRUE(WaitFor([&] { return CodesOf(id).size() > i; }, 5000)) << "event " << i;
  }
  EXPECT_EQ(CodesOf(id), c.codes);
  EXPECT_EQ(miravant_player_disconnect(id), 0);
}

// A connect the library refuses at once: the caller gets an id, then code 2.
inline void ExpectSilentStartFails(const char* address) {
  const int id = miravant_player_connect(address, 0, 0);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(WaitFor([&] { return !CodesOf(id).empty(); }, 5000));
  EXPECT_EQ(CodesOf(id), std::vector<int>{2});
  miravant_player_disconnect(id);
}

}  // namespace mvp_test
