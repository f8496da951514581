// The RTSP client's log folder: made its user's alone, and narrowed with its
// files when an earlier run left it open.
#include <gtest/gtest.h>

#include "rtspclient/rtspclient.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

TEST(RtspLogFolder, IsTheUsersAlone) {
  char tmpl[] = "/tmp/rtsplog-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  const mode_t mask = umask(022);

  const std::string open = root + "/rtsp_logs";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  const std::string older = open + "/rtsp_client.old.log";
  std::ofstream(older) << "an earlier run\n";
  chmod(older.c_str(), 0644);
  ASSERT_EQ(RTSP_Init(1, open.c_str(), "rtsp_client.log"), 0);
  RTSP_UnInit();
  EXPECT_EQ(modeOf(open), 0700u);
  EXPECT_EQ(modeOf(older), 0600u);
  EXPECT_EQ(modeOf(open + "/rtsp_client.log"), 0600u);

  const std::string nested = root + "/new/a";
  ASSERT_EQ(RTSP_Init(1, nested.c_str(), "rtsp_client.log"), 0);
  RTSP_UnInit();
  EXPECT_EQ(modeOf(root + "/new"), 0700u);
  EXPECT_EQ(modeOf(nested), 0700u);

  umask(mask);
  std::filesystem::remove_all(root);
}

}  // namespace
