/*
 * Formats each record with a local timestamp and its level, and sends it either to the console or
 * to a file named after the current day. Callers reach the single shared logger through Log(), and
 * both public logging calls end in write(), which filters by switch and level before doing any
 * work. One mutex covers the settings and the output together, so a change of settings cannot land
 * in the middle of a record.
 */
#include "weld_log.h"

#include "vkos/vkos.h"
#include "vkos/vkos_console.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace weld {

WeldcLog &Log()
{
    // Never destroyed: stream threads and exit handlers may still log while
    // the process exits, after static objects are gone.
    static WeldcLog *log = new WeldcLog;
    return *log;
}

// Each argument is checked on its own, so one call can change some settings and leave others. An
// empty directory or prefix counts as "not given", which means that only reset() can clear them.
void WeldLog::configure(const std::string &onOff, const std::string &target, const std::string &level,
                        const std::string &directory, const std::string &prefix)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (onOff == "on" || onOff == "off")
        m_switch = onOff;
    if (target == "file" || target == "console")
        m_target = target;
    if (level == "debug" || level == "trace")
        m_level = level;
    if (!directory.empty())
        m_directory = directory;
    if (!prefix.empty())
        m_prefix = prefix;
}

void WeldLog::reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_switch = "on";
    m_target = "file";
    m_level = "debug";
    m_directory.clear();
    m_prefix.clear();
}

// Returns a copy made under the lock, so the caller's string is unaffected by a later configure().
// It may be the working directory that write() filled in.
std::string WeldLog::directory() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_directory;
}

void WeldLog::debug(const std::string &text)
{
    write(false, text);
}

void WeldLog::trace(const std::string &text)
{
    write(true, text);
}

// The lock is held until the record is out, which keeps lines of different threads whole. The
// mutex is not recursive, so nothing called from here may log through this object.
void WeldLog::write(bool traceRecord, const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_switch == "off")
        return;
    // Debug records pass at both levels; trace records pass only when the level is "trace".
    if (traceRecord && m_level == "debug")
        return;
    struct timeval now;
    struct tm local;
    // Both the record's head and the file name need the time, so without it the record is dropped.
    if (::gettimeofday(&now, nullptr) != 0 || ::localtime_r(&now.tv_sec, &local) == nullptr)
        return;
    char head[256];
    std::snprintf(head, sizeof head, "[%d-%02d-%02d %02d:%02d:%02d.%03d][%s]", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(now.tv_usec / 1000), traceRecord ? "trace" : "debug");
    const std::string line = std::string(head) + " " + text + "\n";
    if (m_target == "console") {
        // The "%s" keeps percent signs in the text from being read as format directives.
        vkos_console_printf(1, "%s", line.c_str());
        return;
    }
    if (m_directory.empty()) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) {
            // The working directory is stored, so a later change of it does not move the log.
            m_directory = cwd;
            vkos_console_printf(1, "%s\n", cwd);
        }
    }
    char name[64];
    // The name comes from the record's own time, so the first record after local midnight goes to
    // a new file. The underscore is only there to separate a prefix from the date.
    if (!m_prefix.empty())
        std::snprintf(name, sizeof name, "_%d_%02d_%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
    else
        std::snprintf(name, sizeof name, "%d_%02d_%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
    std::string path;
    if (!m_directory.empty()) {
        const std::string dir = m_directory + "/";
        std::string failed;
        if (!vkos::makeLogFolder(dir, &failed)) {
            vkos_console_printf(1, "weldc create dirs=%s failed, err=%d\n", failed.c_str(), errno);
            return;
        }
        path = dir;
    }
    path += m_prefix.empty() ? std::string(name) : m_prefix + name;
    // The file is opened and closed for each record, so no handle or buffered text stays behind
    // between calls.
    std::FILE *file = vkos::openLogFile(path);
    if (file == nullptr) {
        vkos_console_printf(1, "weldc open file=%s failed finally, err=%d\n", path.c_str(), errno);
        return;
    }
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

} // namespace weld
