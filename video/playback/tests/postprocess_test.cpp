/*
 * Loads small plug-in libraries into the engine and checks how slots are given out, which
 * libraries are refused and when a plug-in sees a picture. The plug-in paints the first luma byte
 * 0xEE, and g_firstLuma holds that byte as last seen by a callback.
 */
#include <dlfcn.h>

#include "core_fixture.h"
#include "testutil.h"

namespace {

uint8_t g_firstLuma = 0;
void onPicture(int, const uint8_t* y, const uint8_t*, const uint8_t*, int, int, int, int) {
  g_firstLuma = y[0];
}

class PostProcess : public EngineTest {
 protected:
  // Frees all ten slots while m is still usable, before the base class tears down.
  void TearDown() override {
    for (int i = 0; i < 10; ++i) m->RemovePostProcess(i);
    EngineTest::TearDown();
  }
};

TEST_F(PostProcess, SameNameGivesTheSameSlotAndTenIsTheLimit) {
  EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, "a"), 0);
  EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, "a"), 0);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, ("p" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, "eleventh"), -1);
  EXPECT_EQ(m->RemovePostProcess(10), -1);
  EXPECT_EQ(m->RemovePostProcess(-1), -1);
  EXPECT_EQ(m->RemovePostProcess(3), 0);
  EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, "again"), 3);
}

TEST_F(PostProcess, MissingLibraryOrEntryPointIsRefused) {
  EXPECT_EQ(m->AddPostProcess("/nonexistent/libnothing.so", "x"), -1);
  EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN_PARTIAL, "partial"), -1);
  // Slot 0 is still free, so the two refused libraries took none.
  EXPECT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, "whole"), 0);
}

TEST_F(PostProcess, RunsOnEveryPictureAfterTheCallbackAndChangesWhatIsKept) {
  ASSERT_EQ(m->AddPostProcess(QBSDKP_TEST_PLUGIN, "paint"), 0);
  // RTLD_NOLOAD only finds a library already loaded, so this handle reaches the very counter the
  // engine's calls raise.
  void* lib = dlopen(QBSDKP_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto calls = reinterpret_cast<int (*)()>(dlsym(lib, "TestPluginCalls"));
  // The counter is static in the library, so only the difference is compared.
  const int before = calls();
  m->SetCallBack(&onPicture, nullptr);
  auto aus = annexb::accessUnits(annexb::readFile(testutil::fixture("h264_320x240.h264")), false);
  QBSDKP::Player& p = newPlayer();
  auto h = testutil::header();
  ASSERT_TRUE(p.Open(h.data(), 96));
  for (int i = 0; i < 3; ++i)
    p.Write(i == 0 ? 1 : 2, aus[i].data(), static_cast<int>(aus[i].size()), 0, 0);
  clock.now += 120;
  settle();
  EXPECT_EQ(calls() - before, 3);
  EXPECT_NE(g_firstLuma, 0xEE);  // the callback saw the picture before the plug-in
  struct Shot {
    static void cb(int, const uint8_t* y, const uint8_t*, const uint8_t*, int, int, int, int) {
      g_firstLuma = y[0];
    }
  };
  ASSERT_TRUE(p.GetVideo().Screenshot(&Shot::cb, p.Index()));
  EXPECT_EQ(g_firstLuma, 0xEE);
  dlclose(lib);
}

}  // namespace
