/*
 * Formats a line of text and hands it to a callback or, when none is set, to a file, the console
 * or both. logf does this under m_lock and calls openForPeriod before a file write. The period
 * text ties the parts together: a change of period, or configure clearing it, makes the next file
 * write build a new path and reopen.
 */
#include "qbmp_logger.h"

#include "vkos/vkos.h"
#include "vkos/vkos_console.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace qbmp_sdk {

namespace {
const char* const kLevelNames[] = {"NOLOG", "ERROR", "WARN", "INFO", "DEBUG"};
const char* const kPeriodPatterns[] = {"%Y", "%Y-%m", "%Y%m%d", "%Y%m%d%H"};

std::string timeText()
{
    const int64_t ms = vkos::wallClockMs();
    const time_t secs = static_cast<time_t>(ms / 1000);
    tm lt{};
    localtime_r(&secs, &lt);
    char buf[64];
    size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &lt);
    // The milliseconds go right behind the n characters strftime wrote, padded to three digits:
    // 1700000000007 ms ends in ".007".
    snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(ms % 1000));
    return buf;
}

} // namespace

QbmpLogger::~QbmpLogger() = default;

QbmpLoggerEx::~QbmpLoggerEx()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
}

QbmpLoggerEx& qbmpLogger()
{
    // Never destroyed: worker threads may still log while the process exits.
    static QbmpLoggerEx* logger = new QbmpLoggerEx;
    return *logger;
}

bool QbmpLogger::isFileOpen()
{
    return m_file != nullptr;
}

int QbmpLogger::level() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_level;
}

void QbmpLogger::setClockForTest(time_t (*clock)())
{
    std::lock_guard<std::mutex> g(m_lock);
    m_clock = clock;
}

void QbmpLogger::configure(const char* dir, int level, int output, QbmpLogCallback cb)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_prefix = "qbmp";
    // A null folder becomes an empty one, which openForPeriod later replaces with the working
    // directory.
    m_dir = dir ? std::string(dir).substr(0, 256) : std::string();
    m_level = level;
    m_output = output;
    m_callback = cb;
    // A new folder takes effect with the next line.
    m_period.clear();
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
}

std::string QbmpLogger::periodText(time_t t) const
{
    tm lt{};
    localtime_r(&t, &lt);
    char buf[32];
    // A mode outside 0 to 3 falls back to 2, one file a day, so the pattern index stays in range.
    const int mode = (m_period_mode >= 0 && m_period_mode <= 3) ? m_period_mode : 2;
    strftime(buf, sizeof buf, kPeriodPatterns[mode], &lt);
    return buf;
}

bool QbmpLogger::openForPeriod()
{
    const time_t now = m_clock ? m_clock() : time(nullptr);
    const std::string period = periodText(now);
    if (period != m_period) {
        if (m_dir.empty()) {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd))
                m_dir = cwd;
            else
                vkos_console_printf(1, "get current path error!\n");
        }
        if (m_dir.empty() || m_dir.back() != '/')
            m_dir += '/';
        std::string failed;
        if (!vkos::makeLogFolder(m_dir, &failed))
            vkos_console_printf(1, "create dir(%s) error!\n", failed.c_str());
        // With folder "/tmp/logs", prefix "qbmp" and period "20240131" this gives
        // "/tmp/logs/qbmp_20240131.log".
        m_path = m_dir + (m_prefix.empty() ? std::string("qbmp") : m_prefix) + "_" + period + ".log";
        m_period = period;
        if (m_file) {
            fclose(m_file);
            m_file = nullptr;
        }
    }
    // Also reached within the same period when an earlier open failed, so each later file write
    // tries again. A path above 511 characters is not opened.
    if (!m_file && m_path.size() <= 511) {
        m_file = vkos::openLogFile(m_path);
        vkos_console_printf(1, m_file ? "open log file(%s) success\n" : "open log file(%s) failed\n",
                            m_path.c_str());
    }
    return m_file != nullptr;
}

void QbmpLogger::logf(int level, int conn, const char* fmt, ...)
{
    std::unique_lock<std::mutex> g(m_lock);
    // Level 0 or below is dropped, so a configured level of 0 silences everything.
    if (level > m_level || level <= 0)
        return;
    char msg[1025];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    const std::string t = timeText();
    const unsigned long tid = static_cast<unsigned long>(vkos::currentThreadId());
    // Levels above 4 share the name DEBUG, which keeps the index inside the table.
    const char* name = kLevelNames[level > 4 ? 4 : level];
    if (m_callback) {
        char line[1024];
        int n = snprintf(line, sizeof line, "%s[%lu][%d][%s]%s\n", t.c_str(), tid, conn, name, msg);
        if (n < 0)
            return;
        // snprintf returns the length the whole line would have had. At 1024 or more, n becomes
        // 1023 and the line break overwrites index 1022, just before the terminator.
        if (n >= static_cast<int>(sizeof line)) {
            // Cut lines still end with their line break.
            n = sizeof line - 1;
            line[n - 1] = '\n';
        }
        // The pointer is copied and the lock released first, because m_lock is not recursive and a
        // callback that logs or reads the level would otherwise deadlock.
        QbmpLogCallback cb = m_callback;
        g.unlock();
        cb(level, line, n);
        return;
    }
    if (m_output == 1 || m_output == 3) {
        if (!openForPeriod())
            return; // no file: the line is dropped everywhere
        fprintf(m_file, "%s[%lu][%d][%s]%s\n", t.c_str(), tid, conn, name, msg);
        fflush(m_file);
    }
    if (m_output == 2 || m_output == 3)
        vkos_console_printf(1, "%s[%lu][%d][%s]%s\n", t.c_str(), tid, conn, name, msg);
}

} // namespace qbmp_sdk
