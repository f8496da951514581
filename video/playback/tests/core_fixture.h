// A fixture for tests of the engine's insides: the engine object exists but
// its threads do not run; the test drives passes, time and render tasks.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "log.h"
#include "manager.h"

class ManualClock : public QBSDKP::Clock {
 public:
  int64_t NowMs() override { return now; }
  int64_t now = 1000;
};

struct LogCapture {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> lines;
  void attach() {
    QBSDKP::EngineLog().SetSink([this](int l, const std::string& t) {
      std::lock_guard<std::mutex> g(lock);
      lines.emplace_back(l, t);
    });
  }
  void detach() { QBSDKP::EngineLog().SetSink(nullptr); }
  int count(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (auto& l : lines)
      if (l.second == text) ++n;
    return n;
  }
  int countPrefix(const std::string& text) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (auto& l : lines)
      if (l.second.compare(0, text.size(), text) == 0) ++n;
    return n;
  }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m = &QBSDKP::Manager::Instance();
    m->SetClock(&clock);
    log.attach();
  }
  void TearDown() override {
    for (int i : created) m->GetPlayer(i).Release();
    m->RunRenderTasksHere();
    m->SetCallBack(nullptr, nullptr);
    log.detach();
    m->SetClock(nullptr);
  }
  QBSDKP::Player& newPlayer() {
    int i = m->CreatePlayer();
    EXPECT_GE(i, 0);
    created.push_back(i);
    return m->GetPlayer(i);
  }
  // Runs passes until one changes nothing more, with a render thread that
  // keeps up (its tasks run after every pass).
  void settle() {
    for (int i = 0; i < 50; ++i) {
      m->WorkPass();
      m->RunRenderTasksHere();
    }
  }
  QBSDKP::Manager* m = nullptr;
  ManualClock clock;
  LogCapture log;
  std::vector<int> created;
};
