// weldc's log: where the file goes, what each level keeps, the line's form.
#include "weld_log.h"
#include "weld_stream.h"
#include "weldc/weldc.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks the logger by writing records and reading the day's file back, so the file's text and
// mode bits are judged rather than the logger's own state. The log settings belong to the whole
// process; the fixture therefore resets them before each of its tests and gives each a new folder
// under /tmp. Tests that set no folder read the working directory instead. The exit test needs a
// separate program, because the logger has to be watched while a process ends.
extern char **environ;

namespace {

// Builds the file name expected from the logger: prefix, year, then month and day with two digits,
// as in weldc_2018_09_12.log. tm_year counts from 1900 and tm_mon from 0, hence the additions.
std::string Day(const std::string &prefix)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%s%d_%02d_%02d.log", prefix.c_str(), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return name;
}

// A file that cannot be opened reads as empty text, so a test for an absent record also passes
// when no file was made, which the "off" level relies on.
std::string Read(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

class WeldLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        weld::Log().reset();
        // A writable array, since mkdtemp replaces the X's in place.
        char dir[] = "/tmp/weldc_logXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
    }
    std::string root;
};

TEST_F(WeldLogTest, WithoutSettingsDebugRecordsGoToTheWorkingDirectory)
{
    weld::Log().debug("plain record");
    weld::Log().trace("trace record");
    const std::string text = Read(Cwd() + "/" + Day(""));
    EXPECT_NE(text.find("plain record"), std::string::npos);
    EXPECT_EQ(text.find("trace record"), std::string::npos);
    // Pins the whole line: date, time with three digits of milliseconds, level in brackets, the
    // text and the line end.
    const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[debug\] plain record\n)");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
}

struct LevelCase {
    const char *name;
    int level;
    bool debug;
    bool trace;
};

class WeldLogLevel : public WeldLogTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(WeldLogLevel, KeepsWhatTheLevelSays)
{
    const LevelCase &c = GetParam();
    // A folder per case, so a record kept by one level cannot be taken for another's.
    const std::string dir = root + "/" + c.name;
    WELDC_EnableLog(dir.c_str(), c.level);
    weld::Log().debug("a debug record");
    weld::Log().trace("a trace record");
    const std::string text = Read(dir + "/" + Day("weldc_"));
    EXPECT_EQ(text.find("a debug record") != std::string::npos, c.debug);
    EXPECT_EQ(text.find("[trace] a trace record") != std::string::npos, c.trace);
    // WELDC_EnableLog writes the version itself as a debug record, so it must come and go with
    // c.debug.
    EXPECT_EQ(text.find(WELDC_GetVersion()) != std::string::npos, c.debug) << "the version record";
}

// The row with 9 shows that a number without a meaning of its own acts like 2.
INSTANTIATE_TEST_SUITE_P(Levels, WeldLogLevel,
                         ::testing::Values(LevelCase{"trace", 1, true, true}, LevelCase{"debug", 2, true, false},
                                           LevelCase{"off", 3, false, false}, LevelCase{"other", 9, true, false}),
                         [](const testing::TestParamInfo<LevelCase> &i) { return i.param.name; });

// After the reset the current folder is the working directory. The prefix still changes to weldc_,
// so only the folder is kept.
TEST_F(WeldLogTest, EmptyDirectoryKeepsTheCurrentOne)
{
    WELDC_EnableLog("", 1);
    weld::Log().trace("kept here");
    EXPECT_NE(Read(Cwd() + "/" + Day("weldc_")).find("kept here"), std::string::npos);
}

TEST_F(WeldLogTest, NestedDirectoriesAreMade)
{
    const std::string dir = root + "/logs/a/b";
    WELDC_EnableLog(dir.c_str(), 2);
    weld::Log().debug("deep");
    EXPECT_NE(Read(dir + "/" + Day("weldc_")).find("deep"), std::string::npos);
}

// Log lines name cameras and servers: a new file is its user's alone, and
// so is one an earlier run left readable to all.
TEST_F(WeldLogTest, FileIsTheUsersAlone)
{
    for (const bool leftReadable : {false, true}) {
        const std::string dir = root + (leftReadable ? "/readable" : "/new");
        const std::string path = dir + "/" + Day("weldc_");
        // With 022 a file made with default rights would come out as 0644, so 0600 can only be the
        // logger's doing. The mask belongs to the process and is put back before the first ASSERT
        // could leave the test.
        const mode_t mask = umask(022);
        WELDC_EnableLog(dir.c_str(), 2);
        if (leftReadable) {
            // The result is not checked, because the version record logged by WELDC_EnableLog may
            // already have made the folder. The file is then rewritten and opened to all, so the
            // next record has to narrow it.
            mkdir(dir.c_str(), 0755);
            std::ofstream(path) << "left by an earlier run\n";
            chmod(path.c_str(), 0644);
        }
        weld::Log().debug("to the file");
        umask(mask);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        // 07777 drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
        EXPECT_NE(Read(path).find("to the file"), std::string::npos);
    }
}

// The folder is its user's alone: made so, and narrowed with its files when
// an earlier run left it open. The working directory, used when no folder is
// given, is left as it is.
TEST_F(WeldLogTest, FolderIsTheUsersAlone)
{
    const mode_t mask = umask(022);
    const std::string open = root + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    // Named for another day, so the logger does not write to it; its 0600 at the end shows that
    // old files in the folder are narrowed too.
    const std::string older = open + "/weldc_2018_09_12.log";
    std::ofstream(older) << "an earlier day\n";
    chmod(older.c_str(), 0644);
    const std::string cwd = Cwd();
    // Set to a known mode so that the check at the end can tell it was left alone.
    chmod(cwd.c_str(), 0755);
    WELDC_EnableLog(open.c_str(), 2);
    weld::Log().debug("into a folder left open");
    WELDC_EnableLog((root + "/new/a").c_str(), 2);
    weld::Log().debug("into new folders");
    weld::Log().reset();
    weld::Log().debug("into the working directory");
    umask(mask);
    struct stat st {};
    // The parent folder new is checked as well, since the logger had to make it on the way to
    // new/a.
    for (const std::string &folder : {open, root + "/new", root + "/new/a"}) {
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    ASSERT_EQ(stat(older.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(cwd.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_NE(Read(open + "/" + Day("weldc_")).find("into a folder left open"), std::string::npos);
    EXPECT_NE(Read(cwd + "/" + Day("")).find("into the working directory"), std::string::npos);
}

// All three words are unknown, and the values from the reset stay in force: on, to a file, debug.
TEST_F(WeldLogTest, UnknownSettingsLeaveThemAsTheyWere)
{
    weld::Log().configure("maybe", "printer", "verbose", "", "");
    weld::Log().debug("still on");
    weld::Log().trace("still debug only");
    const std::string text = Read(Cwd() + "/" + Day(""));
    EXPECT_NE(text.find("still on"), std::string::npos);
    EXPECT_EQ(text.find("still debug only"), std::string::npos);
}

// Stream threads may log while the process exits: the logger outlives them
// and even a record written from a late exit handler arrives.
TEST_F(WeldLogTest, LoggingDuringExitStillWorks)
{
    const std::string dir = root + "/exit-logs";
    const char *argv[] = {WELDC_EXIT_LOGGER, dir.c_str(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its working directory: any stray file lands in the test's folder.
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    ASSERT_EQ(posix_spawn(&pid, WELDC_EXIT_LOGGER, &actions, nullptr, const_cast<char **>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed while its thread was logging during exit fails here with the signal's
    // number; a bad exit code fails on the next check.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Joins whatever files the child left, without guessing their names; the dot test skips the
    // folder's own two entries.
    std::string text;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                text += Read(dir + "/" + e->d_name);
        closedir(d);
    }
    // Record 0 is certain, as the child's main waits until the thread has logged once. How many
    // follow depends on timing.
    EXPECT_NE(text.find("stream thread record 0"), std::string::npos);
    EXPECT_NE(text.find("] after exit\n"), std::string::npos);
}

// The token runs to the end of the address, so &b=c is masked with it. Password is recognised
// despite its capital and masked only up to the next &, and a user and password before the @
// become one ***.
TEST(WeldAddress, LogFormMasksSecrets)
{
    EXPECT_EQ(weld::AddressForLog("qbmp://h:1/live/c?token=a&b=c"), "qbmp://h:1/live/c?token=***");
    EXPECT_EQ(weld::AddressForLog("qbmp://u:pw@h:1/live/c?token=a"), "qbmp://***@h:1/live/c?token=***");
    EXPECT_EQ(weld::AddressForLog("qbmp://h:1/live/c?Password=x&k=1"), "qbmp://h:1/live/c?Password=***&k=1");
}

TEST(WeldVersion, NamesTheBuild)
{
    // The class [ \d] is there because __DATE__ pads a one-digit day with a space.
    EXPECT_TRUE(std::regex_match(WELDC_GetVersion(),
                                 std::regex(R"(weldc v1\.0\.0\.9 Build at \d\d:\d\d:\d\d [A-Z][a-z]{2} [ \d]\d \d{4})")))
        << WELDC_GetVersion();
}

} // namespace
