/*
 * Exercises the log writer and its housekeeping through real files. A test points the log
 * configuration at a folder of its own, logs through the macro or through a library call that
 * logs, and then searches the day's file read back from disk. The configuration outlives a test,
 * so the shared fixture silences it at the end. The housekeeping cases reuse that fixture but seed
 * the folder with files of chosen sizes, run one pass directly and look at which names remain.
 */
#include "qmc/qmc.h"
#include "qmc_context.h"
#include "qmc_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string todayPath(const std::string& dir)
{
    const time_t t = time(nullptr);
    tm lt{};
    localtime_r(&t, &lt);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets: November 2020 is held as 120
    // and 10 and passed on as 2020 and 11.
    return qmc::LogFilePath(dir, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
}

// A file that cannot be opened gives an empty string, so a search for an expected line then fails
// the test instead of throwing.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parent folder must exist already, because ofstream creates none; an existing file is
// replaced.
void makeFile(const fs::path& p, size_t size)
{
    std::ofstream out(p, std::ios::binary);
    out << std::string(size, 'x');
}

class QmcLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // For a parameterised test the name contains a slash, as in
        // "OnlyOwnFiles/limit_zero_never_deletes", so the folder is then two levels deep.
        m_dir = fs::current_path() / ("logs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Lines left by an earlier run could satisfy a search, so the folder goes before the test.
        // Nothing removes it afterwards, and the last run's files stay on disk.
        fs::remove_all(m_dir);
    }
    void TearDown() override { qmc::SetLogConfig(5, "", 0); }
    fs::path m_dir;
};

TEST_F(QmcLog, LevelFilterAndTags)
{
    qmc::SetLogConfig(2, m_dir.c_str(), 0);
    QMC_LOG(1, "debug line %d", 1);
    QMC_LOG(4, "error line %d", 4);
    QMC_LOG(2, "info line");
    const std::string text = readAll(todayPath(m_dir.string()));
    EXPECT_EQ(text.find("debug line"), std::string::npos);
    // Tags are padded to five characters, which is why "Info " has a blank before its colon and
    // "Error" has none.
    EXPECT_NE(text.find("Error: error line 4\n"), std::string::npos);
    EXPECT_NE(text.find("Info : info line\n"), std::string::npos);
    // "hh:mm:ss.mmm " in front of the tag.
    ASSERT_GE(text.size(), 13u);
    // In the stamp, hh fills 0 and 1, the first colon is at 2, the dot at 8, the milliseconds at 9
    // to 11 and the blank at 12. The size check above keeps these indexes in range.
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[8], '.');
    EXPECT_EQ(text[12], ' ');

    // Level 5 and above writes nothing; level 0 everything.
    fs::remove_all(m_dir);
    qmc::SetLogConfig(5, m_dir.c_str(), 0);
    QMC_LOG(4, "nothing");
    // The folder was removed just before, so its absence shows that a filtered line does not even
    // create it.
    EXPECT_FALSE(fs::exists(m_dir));
    qmc::SetLogConfig(0, m_dir.c_str(), 0);
    QMC_LOG(1, "all");
    EXPECT_NE(readAll(todayPath(m_dir.string())).find("Debug: all\n"), std::string::npos);
}

TEST_F(QmcLog, TrailingSlashGivesDoubleSlashThatWorks)
{
    const std::string dir = m_dir.string() + "/nested/";
    QMC_EnableLog(0, dir.c_str(), 1048576);
    const std::string path = todayPath(dir);
    // The folder ends in a slash and LogFilePath adds another; POSIX treats the pair as one, so
    // the file still opens.
    EXPECT_NE(path.find("nested//qmc_"), std::string::npos);
    const std::string text = readAll(path);
    EXPECT_NE(text.find("Debug: QMC_EnableLog(0,\"" + dir + "\", 1048576)\n"), std::string::npos);
    EXPECT_NE(text.find("Info : libqmc ver: v1.0.1.32  Build at 18:41:32 Nov 12 2020\n"), std::string::npos);
}

// Log lines name servers and streams: a new file is its user's alone, and
// so is one an earlier run left readable to all.
TEST_F(QmcLog, FileIsTheUsersAlone)
{
    for (const bool leftReadable : {false, true}) {
        const fs::path dir = m_dir / (leftReadable ? "readable" : "new");
        const std::string path = todayPath(dir.string());
        // Under this mask a file created with the usual mode 0666 would end up as 0644, so the
        // expected 0600 has to come from the logger. The mask belongs to the whole process and is
        // put back before the checks.
        const mode_t mask = umask(022);
        qmc::SetLogConfig(0, dir.c_str(), 0);
        if (leftReadable) {
            fs::create_directories(dir);
            makeFile(path, 4);
            fs::permissions(path, fs::perms(0644));
        }
        QMC_LOG(2, "to the file");
        umask(mask);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write) << path;
        EXPECT_NE(readAll(path).find("to the file"), std::string::npos);
    }
}

// The folder is its user's alone: made so, and narrowed with its files when
// an earlier run left it open.
TEST_F(QmcLog, FolderIsTheUsersAlone)
{
    const mode_t mask = umask(022);
    const fs::path open = m_dir / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms(0755));
    // The name carries another day than today's, so no line is written to this file and its
    // narrowing must come from handling the folder.
    const fs::path older = open / "qmc_2020-11-12.log";
    makeFile(older.string(), 4);
    fs::permissions(older, fs::perms(0644));
    qmc::SetLogConfig(0, open.c_str(), 0);
    QMC_LOG(2, "into a folder left open");
    // Neither "new" nor "a" exists, so the check covers a created parent as well as the last
    // folder.
    const fs::path nested = m_dir / "new" / "a";
    qmc::SetLogConfig(0, nested.c_str(), 0);
    QMC_LOG(2, "into new folders");
    umask(mask);
    for (const fs::path& folder : {open, m_dir / "new", nested})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    EXPECT_EQ(fs::status(older).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(readAll(todayPath(open.string())).find("into a folder left open"), std::string::npos);
}

TEST_F(QmcLog, ProtocolLayerMessagesJoinTheLog)
{
    qmc::SetLogConfig(0, m_dir.c_str(), 0);
    EXPECT_EQ(qmc::Context::ParseAmf0(nullptr, 4, nullptr), nullptr);
    const uint8_t one = 0;
    EXPECT_EQ(qmc::Context::ParseAmf0(&one, 0, nullptr), nullptr);
    const std::string text = readAll(todayPath(m_dir.string()));
    // The searched text stops at "ret=", which leaves the number behind it free to change.
    EXPECT_NE(text.find("Error: srs_error: stream param bytes must not be NULL. ret="), std::string::npos);
    EXPECT_NE(text.find("Error: srs_error: stream param size must be positive. ret="), std::string::npos);
}

TEST_F(QmcLog, OverlongLineIsCutAndEndsItsLine)
{
    qmc::SetLogConfig(0, m_dir.c_str(), 0);
    QMC_LOG(1, "%s", std::string(40000, 'y').c_str());
    QMC_LOG(1, "next");
    const std::string text = readAll(todayPath(m_dir.string()));
    const size_t first = text.find('\n');
    // The index of the newline equals the number of characters before it, stamp and tag included.
    // With the newline the cut line takes kLogLineBuffer - 1 bytes.
    EXPECT_EQ(first, static_cast<size_t>(qmc::kLogLineBuffer - 2));
    EXPECT_NE(text.find("Debug: next\n", first), std::string::npos);
}

TEST_F(QmcLog, CreateParentDirectoriesTakesBackslashes)
{
    const std::string path = m_dir.string() + "\\a\\b/file.log";
    EXPECT_TRUE(qmc::CreateParentDirectories(path));
    // On Linux a backslash is an ordinary character in a file name, so these folders exist only if
    // the function treats it as a separator.
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b"));
    EXPECT_TRUE(qmc::CreateParentDirectories("no_folder.log"));
}

struct HousekeepingCase {
    const char* name;
    int limit;
    size_t older, newer;
    bool olderKept, newerKept, newerRenamed;
};

class QmcHousekeeping : public QmcLog, public ::testing::WithParamInterface<HousekeepingCase> {};

TEST_P(QmcHousekeeping, OnlyOwnFiles)
{
    const auto& c = GetParam();
    fs::create_directories(m_dir);
    makeFile(m_dir / "qmc_2026-01-01.log", c.older);
    makeFile(m_dir / "qmc_2026-01-02.log", c.newer);
    makeFile(m_dir / "camera.dat", 2000000); // another name: never counted nor touched
    makeFile(m_dir / "aaa_2026-01-01.log", 10);
    // Level 5 keeps log lines out of the folder, so the files found later are those made above or
    // renamed by the pass.
    qmc::SetLogConfig(5, m_dir.c_str(), c.limit);
    qmc::RunHousekeepingNow();

    EXPECT_EQ(fs::exists(m_dir / "qmc_2026-01-01.log"), c.olderKept);
    EXPECT_EQ(fs::exists(m_dir / "qmc_2026-01-02.log"), c.newerKept);
    int renamed = 0;
    for (const auto& e : fs::directory_iterator(m_dir)) {
        const std::string n = e.path().filename().string();
        // A dated name has hyphens and a rolled-over one has none, which tells the two apart. Past
        // the four characters of "qmc_" the name must start with a number, or stoll throws and the
        // test fails.
        if (n.rfind("qmc_", 0) == 0 && n.find('-') == std::string::npos) {
            ++renamed;
            EXPECT_EQ(fs::file_size(e.path()), c.newer);
            EXPECT_GT(std::stoll(n.substr(4)), 1600000000LL);
        }
    }
    EXPECT_EQ(renamed, c.newerRenamed ? 1 : 0);
    EXPECT_EQ(fs::file_size(m_dir / "camera.dat"), 2000000u);
    EXPECT_TRUE(fs::exists(m_dir / "aaa_2026-01-01.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, QmcHousekeeping,
    ::testing::Values(
        HousekeepingCase{"older_deleted_newer_rolled_over", 1048576, 600000, 500000, false, false, true},
        HousekeepingCase{"older_deleted_newer_below_a_third", 1048576, 800000, 300000, false, true, false},
        HousekeepingCase{"under_the_limit_nothing_happens", 1048576, 300000, 200000, true, true, false},
        HousekeepingCase{"limit_zero_never_deletes", 0, 600000, 500000, true, true, false}),
    [](const ::testing::TestParamInfo<HousekeepingCase>& i) { return std::string(i.param.name); });

} // namespace
