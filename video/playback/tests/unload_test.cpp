// Unloading the library runs the engine's release sequence exactly once,
// whether or not the host called QBSP_ReleaseSDK first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A log that cannot be opened yields an empty string and a count of 0. The whole file is searched,
// so an expected 1 holds only when the log carries a single run.
int countInLog(const std::string& text) {
  std::ifstream f("QBSDKP.log");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string s = ss.str();
  int n = 0;
  for (size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) ++n;
  return n;
}

class Unload : public ::testing::TestWithParam<bool> {};

TEST_P(Unload, ReleaseRunsOnce) {
  void* lib = dlopen(QBSDKP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto init = reinterpret_cast<bool (*)()>(dlsym(lib, "QBSP_InitSDK"));
  auto release = reinterpret_cast<bool (*)()>(dlsym(lib, "QBSP_ReleaseSDK"));
  auto config = reinterpret_cast<void (*)(int, const char*)>(dlsym(lib, "QBSP_ConfigLog"));
  auto create = reinterpret_cast<int (*)()>(dlsym(lib, "QBSP_CreatePlayer"));
  ASSERT_TRUE(init && release && config && create);
  // Nothing but the flat face is exported.
  EXPECT_EQ(dlsym(lib, "_ZN6QBSDKP7Manager8InstanceEv"), nullptr);
  // Comes before init and names the working directory, because countInLog opens the log by its
  // bare name.
  config(0, ".");
  ASSERT_TRUE(init());
  EXPECT_EQ(create(), 0);
  // With false, dlclose alone has to trigger the release; with true, it must not add a second one.
  if (GetParam()) EXPECT_TRUE(release());
  dlclose(lib);
  // Counted only after dlclose, so that lines written during the unload are included.
  EXPECT_EQ(countInLog("QBSDKP::Manager::Release"), 1);
  EXPECT_EQ(countInLog("QBSDKP::Allocator::clear"), 1);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Unload, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "released_first" : "unloaded_only"; });

}  // namespace
