// The library's log: threshold and level words, the line header, the
// source name from both path styles, the daily file in nested folders.
#include "mix_log.h"
#include "qmixc/qmixc.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the log through its public calls and judges it by what reaches standard output or the
// day's file. Log settings outlive the call that made them, so the fixture resets them before and
// after each test. Tests enable the log inside a capture where they check the output, because
// enabling can itself write a record. Folder names are relative, so files land under the directory
// the tests run in.
class QmixcLog : public ::testing::Test {
protected:
    void SetUp() override { mix::logResetForTest(); }
    void TearDown() override { mix::logResetForTest(); }

    // Captures cannot be nested: GoogleTest allows one standard output capture at a time. Tests
    // that only inspect files drop the result.
    static std::string capture(const std::function<void()>& fn)
    {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
    // Builds the path from the local date at the moment of the call; tm counts years from 1900 and
    // months from 0, hence the two corrections.
    static std::string todayFile(const std::string& dir)
    {
        const time_t now = time(nullptr);
        tm lt{};
        localtime_r(&now, &lt);
        return dir + "/" + mix::logFileName(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as text
    // not found.
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(QmixcLog, SilentBeforeEnable)
{
    // Nothing enables the log after the fixture's reset, so even Error must stay silent.
    const std::string out = capture([] {
        for (int level = 1; level <= 4; ++level)
            MIXLOG(level, "record %d", level);
    });
    EXPECT_EQ(out, "");
}

struct ThresholdCase {
    const char* name;
    int setting;
    // For setting 3 this is "34": Warn and Error appear, Debug and Info do not.
    const char* written; // level digits that appear
};

class QmixcLogThreshold : public QmixcLog, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(QmixcLogThreshold, WritesLevelsAtOrAboveIt)
{
    const ThresholdCase& c = GetParam();
    const std::string out = capture([&] {
        QMIXC_EnableLog("", c.setting, 0, 0);
        for (int level = 1; level <= 4; ++level)
            MIXLOG(level, "level%d", level);
    });
    const char* words[] = {"", "[Debug]", "[Info]", "[Warn]", "[Error]"};
    for (int level = 1; level <= 4; ++level) {
        // Level 3 becomes the character '3', which is found in "34" but not in "4".
        const bool expect = std::string(c.written).find(char('0' + level)) != std::string::npos;
        const std::string needle = std::string(words[level]) + "[log_tests.cpp:";
        EXPECT_EQ(out.find("level" + std::to_string(level) + "\n") != std::string::npos, expect) << level;
        if (expect)
            EXPECT_NE(out.find(needle), std::string::npos) << needle;
    }
    // The enable record itself is Info.
    EXPECT_EQ(out.find("Qmixc: ") != std::string::npos, std::string(c.written).find('2') != std::string::npos);
}

// The name field becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores. Settings 0, 5 and 9 all write nothing.
INSTANTIATE_TEST_SUITE_P(Table, QmixcLogThreshold,
                         ::testing::Values(ThresholdCase{"debug", 1, "1234"}, ThresholdCase{"info", 2, "234"},
                                           ThresholdCase{"warn", 3, "34"}, ThresholdCase{"error", 4, "4"},
                                           ThresholdCase{"off", 5, ""}, ThresholdCase{"zero", 0, ""},
                                           ThresholdCase{"nine", 9, ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(QmixcLog, LineHeaderAndBuildRecord)
{
    const std::string out = capture([] { QMIXC_EnableLog("", 1, 0, 0); });
    // The whole output must match, so enabling writes exactly one line. The day may be padded with
    // a space, so " 5" and "15" both fit.
    const std::regex line(R"(^\[Qmixc \d\d:\d\d:\d\d\.\d\d\d\]\[Info\]\[mix_log\.cpp:\d+\]Qmixc: [0-9a-f]{40} build at [A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\n$)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
    EXPECT_EQ(std::string(QMIXC_GetVersion()).substr(0, 9), "libQmixc ");
    EXPECT_EQ(std::string(QMIXC_GetVersion()).size(), 9u + 40u);
}

TEST_F(QmixcLog, SourceNameFromBothPathStyles)
{
    const std::string out = capture([] {
        QMIXC_EnableLog("", 1, 0, 0);
        // Calling logWrite directly lets the test supply the path; the header keeps only what
        // follows the last slash or backslash.
        mix::logWrite(mix::LOG_WARN, "..\\src\\unit7", 17, "windows");
        mix::logWrite(mix::LOG_WARN, "../src/unit7", 17, "posix");
        mix::logWrite(mix::LOG_WARN, "unit7", 17, "bare");
    });
    EXPECT_NE(out.find("[Warn][unit7:17]windows\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Warn][unit7:17]posix\n"), std::string::npos);
    EXPECT_NE(out.find("[Warn][unit7:17]bare\n"), std::string::npos);
}

TEST_F(QmixcLog, LongTextIsCutToTheLineLimit)
{
    const std::string big(10000, 'x');
    const std::string out = capture([&] {
        // Threshold 4 holds back the Info record of enabling, leaving the long line alone in the
        // output.
        QMIXC_EnableLog("", 4, 0, 0);
        MIXLOG(mix::LOG_ERROR, "%s", big.c_str());
    });
    // The limit counts the header and the closing newline too, so the text itself gets fewer than
    // 4096 characters.
    ASSERT_EQ(out.size(), 4096u);
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(QmixcLog, DailyFileInNestedFolders)
{
    const std::string dir = "logs/a/b/c";
    const std::string out = capture([&] {
        // The final 1 sends lines to a file instead of standard output, and the missing folders
        // are made on the way.
        QMIXC_EnableLog(dir.c_str(), 3, 0, 1);
        MIXLOG(mix::LOG_ERROR, "to the file");
        MIXLOG(mix::LOG_INFO, "below the threshold");
    });
    EXPECT_EQ(out, "");
    const std::string text = readFile(todayFile(dir));
    EXPECT_NE(text.find("[Error]"), std::string::npos);
    EXPECT_NE(text.find("to the file\n"), std::string::npos);
    EXPECT_EQ(text.find("below the threshold"), std::string::npos);
    // Searching backwards from position 0 can match only there, so this asks whether the file
    // starts with a line header.
    EXPECT_EQ(text.rfind("[Qmixc ", 0), 0u);
    EXPECT_NE(todayFile(dir).find("/Qmixc_"), std::string::npos);
}

// Log lines name cameras and servers: a new file is its user's alone, and
// so is one an earlier run left readable to all.
TEST_F(QmixcLog, FileIsTheUsersAlone)
{
    const std::string dir = "logs/modes";
    // Under this mask a file created with the usual 0666 would end up 0644, so a result of 0600
    // must come from the log itself.
    const mode_t mask = umask(022);
    capture([&] {
        QMIXC_EnableLog(dir.c_str(), 3, 0, 1);
        // An earlier run may have left today's file; removing it makes the next record create a
        // new one.
        std::remove(todayFile(dir).c_str());
        MIXLOG(mix::LOG_ERROR, "new file");
    });
    const std::string path = todayFile(dir);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;

    // Opens the existing file to all, so the next record has to narrow it again. The log is still
    // enabled from the first capture.
    chmod(path.c_str(), 0644);
    capture([&] { MIXLOG(mix::LOG_ERROR, "readable file"); });
    umask(mask);
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    EXPECT_NE(readFile(path).find("readable file"), std::string::npos);
}

// The folder is its user's alone: made so, and narrowed with its files when
// an earlier run left it open. The working directory, used when no folder is
// given, is left as it is.
TEST_F(QmixcLog, FolderIsTheUsersAlone)
{
    const mode_t mask = umask(022);
    // Fails if the folder already exists, so the test needs a working directory without one.
    ASSERT_EQ(mkdir("open", 0755), 0);
    { std::ofstream("open/Qmixc_2019_08_02.log") << "an earlier day\n"; }
    chmod("open/Qmixc_2019_08_02.log", 0644);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Gives the working directory a known mode to compare with at the end.
    chmod(cwd, 0755);
    capture([] {
        QMIXC_EnableLog("open", 1, 0, 1);
        MIXLOG(mix::LOG_ERROR, "into a folder left open");
        QMIXC_EnableLog("new/a/b", 1, 0, 1);
        MIXLOG(mix::LOG_ERROR, "into new folders");
        // Without this reset the empty name below would keep the current folder, new/a/b, instead
        // of meaning the working directory.
        mix::logResetForTest();
        QMIXC_EnableLog("", 1, 0, 1);
        MIXLOG(mix::LOG_ERROR, "into the working directory");
    });
    umask(mask);
    struct stat st {};
    // Checks every level of the nested path, not just the last.
    for (const char* folder : {"open", "new", "new/a", "new/a/b"}) {
        ASSERT_EQ(stat(folder, &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    // No record went to this older file, yet its mode must have been narrowed along with the
    // folder.
    ASSERT_EQ(stat("open/Qmixc_2019_08_02.log", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(cwd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_NE(readFile(todayFile("open")).find("into a folder left open"), std::string::npos);
    EXPECT_NE(readFile(todayFile(cwd)).find("into the working directory"), std::string::npos);
}

TEST_F(QmixcLog, NullDirectoryChangesNothingAndZeroKeepsFiles)
{
    QMIXC_EnableLog("first", 1, 0, 1);
    QMIXC_EnableLog(nullptr, 5, 0, 0); // ignored
    QMIXC_EnableLog("", 1, 0, 0);      // same folder, files stay on
    // Threshold 1 lets this Debug line through; finding it in the first folder shows that the
    // empty name and the final 0 left the file output in place.
    MIXLOG(mix::LOG_DEBUG, "still in the first folder");
    EXPECT_NE(readFile(todayFile("first")).find("still in the first folder"), std::string::npos);
}

TEST_F(QmixcLog, EmptyDirectoryMeansTheWorkingDirectory)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string out = capture([] {
        QMIXC_EnableLog("", 1, 0, 1);
        MIXLOG(mix::LOG_INFO, "here");
    });
    // Exact equality: the directory is printed once, and the records themselves go only to the
    // file.
    EXPECT_EQ(out, std::string(cwd) + "\n");
    EXPECT_NE(readFile(todayFile(cwd)).find("here\n"), std::string::npos);
}

TEST_F(QmixcLog, FolderThatCannotBeMadeDropsTheLine)
{
    { std::ofstream("plainfile") << "x"; }
    // A regular file stands where the parent folder should be, so making the folder fails and the
    // failure is reported on standard output.
    const std::string out = capture([] {
        QMIXC_EnableLog("plainfile/sub", 1, 0, 1);
        MIXLOG(mix::LOG_ERROR, "lost");
    });
    EXPECT_NE(out.find("qmixc create dirs=plainfile/sub failed, err="), std::string::npos) << out;
}

} // namespace
