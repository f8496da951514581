/*
 * Checks which log entries reach the file and in what form, then how the allocator reports blocks
 * nobody freed. The file tests build their own Logger and go through Config, Start, Push and Stop;
 * they read the file after Stop, which must have written everything still queued. The allocator
 * test listens to the engine-wide log through a sink instead, as leaks are reported there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "allocator.h"
#include "log.h"

using namespace QBSDKP;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable, zero-terminated copy of
// the template. The result is copied into the returned string before that buffer goes.
std::string tempDir() {
  char tmpl[] = "/tmp/qbsdkp-log-XXXXXX";
  const char* root = std::getenv("VK_TEST_ROOT");
  std::string base = root ? std::string(root) + "/logXXXXXX" : tmpl;
  std::vector<char> b(base.begin(), base.end());
  b.push_back(0);
  return mkdtemp(b.data());
}

int countLines(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

struct ThresholdCase {
  int threshold;
  int expectedLines;
};
class LogThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(LogThreshold, OnlyLevelsAtOrAboveReachTheFile) {
  std::string dir = tempDir();
  Logger l;
  l.Config(GetParam().threshold, dir.c_str());
  l.Start();
  // Seven levels are pushed and a level passes when it is not below the threshold: 0 lets through
  // seven lines, 5 lets through levels 5 and 6, and 7 lets through none.
  for (int level = 0; level <= 6; ++level) l.Push(level, "line");
  l.Stop();
  std::string s = readAll(dir + "/QBSDKP.log");
  EXPECT_EQ(countLines(s, "line\n"), GetParam().expectedLines);
  if (GetParam().threshold == 5) {
    EXPECT_NE(s.find(" [error] line"), std::string::npos);
    EXPECT_NE(s.find(" [none] line"), std::string::npos);
    EXPECT_EQ(s.find(" [debug] "), std::string::npos);
  }
}
INSTANTIATE_TEST_SUITE_P(Levels, LogThreshold,
                         ::testing::Values(ThresholdCase{0, 7}, ThresholdCase{5, 2},
                                           ThresholdCase{7, 0}));

TEST(Log, TextIsLiteralAndCut) {
  std::string dir = tempDir();
  Logger l;
  l.Config(0, dir.c_str());
  l.Start();
  l.Push(1, std::string(3000, 'x'));
  l.Push(1, "100%s done %d");
  l.Push(1, "");
  l.Stop();
  std::string s = readAll(dir + "/QBSDKP.log");
  // The leading tag and the closing newline pin the cut text to exactly 2047 characters.
  EXPECT_NE(s.find(" [debug] " + std::string(2047, 'x') + "\n"), std::string::npos);
  EXPECT_EQ(s.find(std::string(2048, 'x')), std::string::npos);
  EXPECT_NE(s.find(" [debug] 100%s done %d\n"), std::string::npos);
  // Three pushes give two lines, as the empty text writes none.
  EXPECT_EQ(countLines(s, "\n"), 2);
}

TEST(Log, EmptyDirectoryChangesOnlyTheThreshold) {
  std::string dir = tempDir();
  Logger l;
  l.Config(0, dir.c_str());
  // An empty or null directory keeps the folder set before, so the line below still lands there.
  l.Config(5, "");
  l.Config(5, nullptr);
  EXPECT_EQ(l.Threshold(), 5);
  l.Start();
  l.Push(5, "still here");
  l.Stop();
  EXPECT_NE(readAll(dir + "/QBSDKP.log").find("still here"), std::string::npos);
}

TEST(Log, EntriesQueuedBeforeTheThreadAreWrittenOnceItRuns) {
  std::string dir = tempDir();
  Logger l;
  l.Config(0, dir.c_str());
  l.Push(2, "early");
  l.Start();
  // Stop comes right after Start, so the thread has to write the waiting entry before it ends.
  l.Stop();
  EXPECT_NE(readAll(dir + "/QBSDKP.log").find(" [info] early"), std::string::npos);
}

// Log lines name cameras and servers: the file in the working directory and
// the one in the configured folder are their user's alone, also when an
// earlier run left one readable to all.
TEST(Log, FilesAreTheUsersAlone) {
  std::string dir = tempDir();
  std::ofstream(dir + "/QBSDKP.log") << "left by an earlier run\n";
  // Sets the mode outright, whatever umask the test was started with.
  chmod((dir + "/QBSDKP.log").c_str(), 0644);
  std::remove("QBSDKP.log");
  // With this mask a file created the usual way would be 0644, so 0600 has to come from the
  // logger. The mask holds for the whole process and is put back before the first assertion that
  // could leave the test.
  const mode_t mask = umask(022);
  {
    Logger l;
    l.Config(0, dir.c_str());
    l.Start();
    l.Push(2, "to the file");
    l.Stop();
  }
  umask(mask);
  for (const std::string path : {std::string("QBSDKP.log"), dir + "/QBSDKP.log"}) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // 07777 strips the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
  }
  EXPECT_NE(readAll(dir + "/QBSDKP.log").find(" [info] to the file"), std::string::npos);
}

TEST(Log, LineHasDateTimeTagAndText) {
  std::string line = Logger::FormatLine(4, "hello");
  // "YYYY-MM-DD HH:MM:SS [warning] hello"
  ASSERT_GE(line.size(), 19u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[7], '-');
  EXPECT_EQ(line[10], ' ');
  // The date and time take 10 + 1 + 8 = 19 characters. The size check above matters because substr
  // throws when its start lies past the end.
  EXPECT_EQ(line.substr(19), " [warning] hello");
  // A level without a tag gives an empty string, not a null pointer.
  EXPECT_EQ(std::string(Logger::Tag(9)), "");
}

TEST(Allocator, LeakReportFreesAndLateFreeIsIgnored) {
  std::vector<std::string> lines;
  EngineLog().SetSink([&](int level, const std::string& t) {
    if (level == 5) lines.push_back(t);
  });
  Allocator& a = Allocator::Instance();
  // Blocks left by earlier tests are reported and freed here, and their lines dropped, so the
  // counts below are exact.
  a.clear();
  lines.clear();
  void* p = QBSDKP_ALLOC(123);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a.LiveBlocks(), 1u);
  // Reports the block and frees it, so p dangles from here on.
  a.clear();
  EXPECT_EQ(a.LiveBlocks(), 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("memory is not freed. file: "), std::string::npos);
  EXPECT_NE(lines[0].find("log_alloc_test.cpp line: "), std::string::npos);
  EXPECT_NE(lines[0].find(" size: 123"), std::string::npos);
  a.Free(p);  // already released by the report: nothing happens
  int unknown;
  // An address the allocator never handed out must be ignored too, not passed on to be freed.
  a.Free(&unknown);
  EXPECT_EQ(a.LiveBlocks(), 0u);
  // The sink refers to the local lines, so it must be gone before they are.
  EngineLog().SetSink(nullptr);
}

}  // namespace
