// The library's logger: level filter, file per period, callback, cut lines.
#include "qbmp_logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qbmp_sdk;
namespace fs = std::filesystem;

namespace {

// Runs the logger against a private temporary folder and checks what reaches the callback or the
// log files. Each test configures the fixture's logger, logs a few lines, then reads back either
// the lines gathered here or the files, whose names it builds with the logger's own period text.
// The gathered lines and the fake time are globals because callback and clock are plain function
// pointers; only the lines are cleared before each test.
std::vector<std::string> g_lines;

void collect(int, const char* line, int length)
{
    // Built from the reported length, so a test that checks the size also checks the length the
    // logger passed.
    g_lines.emplace_back(line, static_cast<size_t>(length));
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests move this forward and never set it back, so they take file names from its current value,
// not from a fixed date.
time_t g_now = 1612432000; // 2021-02-04
time_t fakeClock()
{
    return g_now;
}

class Logger : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("qbmplog_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        g_lines.clear();
    }
    void TearDown() override
    {
        log.setClockForTest(nullptr);
        fs::remove_all(dir);
    }
    fs::path dir;
    QbmpLoggerEx log;
};

TEST_F(Logger, CallbackGetsWholeLinesAndNothingElse)
{
    log.configure(dir.c_str(), 2, 3, collect);
    log.logf(1, 100, "error %d", 1);
    log.logf(3, 100, "info is above level 2");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("[100][ERROR]error 1\n"), std::string::npos) << g_lines[0];
    // SetUp removed the folder, so finding it here would mean that the logger had created it.
    EXPECT_FALSE(fs::exists(dir)) << "a callback replaces file and console";
}

TEST_F(Logger, LongMessagesAreCut)
{
    log.configure(nullptr, 4, 2, collect);
    log.logf(1, 1, "%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(g_lines.size(), 1u);
    // The 1023 characters include the prefix and the newline, so the 2000-character message loses
    // its tail but the line still ends properly.
    EXPECT_EQ(g_lines[0].size(), 1023u);
    EXPECT_EQ(g_lines[0].back(), '\n');
}

TEST_F(Logger, FileInFolderWithoutFinalSlashAndNewFileAfterMidnight)
{
    log.setClockForTest(fakeClock);
    // Neither level exists yet, so the logger has to create both.
    const fs::path nested = dir / "a" / "b";
    log.configure(nested.c_str(), 2, 1, nullptr);
    log.logf(1, 7, "first");
    log.logf(3, 7, "not written");
    const fs::path day1 = nested / ("qbmp_" + log.periodText(g_now) + ".log");
    ASSERT_TRUE(fs::exists(day1)) << day1;
    g_now += 86400;
    log.logf(2, 7, "second");
    const fs::path day2 = nested / ("qbmp_" + log.periodText(g_now) + ".log");
    ASSERT_TRUE(fs::exists(day2));
    EXPECT_NE(day1, day2);
    const std::string one = readAll(day1);
    EXPECT_NE(one.find("[7][ERROR]first\n"), std::string::npos);
    EXPECT_EQ(one.find("not written"), std::string::npos);
    EXPECT_NE(readAll(day2).find("[7][WARN]second\n"), std::string::npos);
}

// Log lines name cameras and servers: a new file is its user's alone, and
// so is one an earlier run left readable to all.
TEST_F(Logger, FileIsTheUsersAlone)
{
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    log.setClockForTest(fakeClock);
    log.configure(dir.c_str(), 2, 1, nullptr);
    const fs::path day1 = dir / ("qbmp_" + log.periodText(g_now) + ".log");
    // With a stricter inherited mask a new file could come out owner-only by itself, and the check
    // would prove nothing.
    const mode_t mask = umask(022);
    log.logf(1, 7, "new file");
    g_now += 86400;
    const fs::path day2 = dir / ("qbmp_" + log.periodText(g_now) + ".log");
    // Bears the name for the day the clock has just moved to, so the next log call meets an
    // existing file.
    std::ofstream(day2) << "left by an earlier run\n";
    fs::permissions(day2, fs::perms(0644));
    log.logf(1, 7, "readable file");
    umask(mask);
    EXPECT_EQ(fs::status(day1).permissions(), ownerOnly);
    EXPECT_EQ(fs::status(day2).permissions(), ownerOnly);
    EXPECT_NE(readAll(day2).find("readable file"), std::string::npos);
}

// The folder is its user's alone: made so, and narrowed with its files when
// an earlier run left it open. The working directory, used when no folder is
// given, is left as it is.
TEST_F(Logger, FolderIsTheUsersAlone)
{
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms ownerFolder = fs::perms::owner_all;
    const mode_t mask = umask(022);
    const fs::path open = dir / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms(0755));
    // Its date is not the current one, so no log call here writes to it and its mode can change
    // only through the narrowing of the folder's files.
    const fs::path older = open / "qbmp_20200101.log";
    std::ofstream(older) << "an earlier day\n";
    fs::permissions(older, fs::perms(0644));
    const fs::path cwd = fs::current_path();
    fs::permissions(cwd, fs::perms(0755));

    log.configure(open.c_str(), 2, 1, nullptr);
    log.logf(1, 7, "into a folder left open");
    const fs::path nested = dir / "new" / "a";
    log.configure(nested.c_str(), 2, 1, nullptr);
    log.logf(1, 7, "into new folders");
    log.configure("", 2, 1, nullptr);
    log.logf(1, 7, "into the working directory");
    umask(mask);

    // The intermediate folder is checked too, since the logger creates it on the way to the nested
    // one.
    for (const fs::path& folder : {open, dir / "new", nested})
        EXPECT_EQ(fs::status(folder).permissions(), ownerFolder) << folder;
    EXPECT_EQ(fs::status(older).permissions(), ownerOnly);
    EXPECT_EQ(fs::status(cwd).permissions(), fs::perms(0755));
    // No fake clock is set in this test, so the name comes from the real time.
    EXPECT_NE(readAll(open / ("qbmp_" + log.periodText(time(nullptr)) + ".log")).find("into a folder left open"),
              std::string::npos);
}

TEST_F(Logger, LevelZeroWritesNothing)
{
    // Level 1 passes at level 2 in the tests above, but at level 0 even that is dropped.
    log.configure(nullptr, 0, 2, collect);
    log.logf(1, 1, "x");
    EXPECT_TRUE(g_lines.empty());
}

} // namespace
