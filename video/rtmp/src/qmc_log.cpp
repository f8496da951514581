/*
 * Writes log lines to one file per local day and keeps the folder near a size limit. Log filters
 * by level, builds the line in a shared buffer, and opens and closes the file for that line,
 * running housekeeping first when it is due. Protocol layer messages arrive through Sink once
 * SetLogConfig has installed it. One mutex guards the settings, the buffer and the housekeeping
 * time; it is not recursive, so nothing that runs under it may call Log.
 */
#include "qmc_log.h"

#include "vkos/vkos.h"
#include "vkos/vkos_logtext.h"
#include "vkrtmp/io.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qmc {

namespace {

struct LogState {
    std::mutex lock;
    // Nothing is written until SetLogConfig lowers this.
    int level = QMC_LOG_NONE;
    std::string dir;
    int sizeLimit = 0;
    // Shared by all threads and filled only under the lock, which keeps 32 KB off each caller's
    // stack.
    char line[kLogLineBuffer];
    int64_t lastHousekeeping = vkos::monotonicMs();
};

LogState& state()
{
    // Never destroyed: worker threads may still log while the process ends.
    static LogState* s = new LogState;
    return *s;
}

// Indexed by level, so the order must match the QMC_LOG values.
const char* const kTags[] = {"All  : ", "Debug: ", "Info : ", "Warn : ", "Error: ", "None : "};

bool isOwnLogFile(const std::string& name)
{
    // Prefix and suffix take 8 characters, so at least one more must stand between them.
    return name.size() > 8 && name.compare(0, 4, "qmc_") == 0 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// Keeps the library's own files under the limit: oldest first, then the
// newest rolled over when it has grown past a third of the limit. Other
// files of the folder are neither counted nor touched.
void housekeeping(const std::string& dir, int limit)
{
    // A limit of zero or less turns housekeeping off.
    if (limit <= 0)
        return;
    struct Entry {
        std::string path;
        uint64_t size;
    };
    std::vector<Entry> files;
    std::error_code ec;
    // An error ends the listing without an exception, and the files found so far are still
    // handled.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2))
            continue;
        const std::string name = it->path().filename().string();
        if (!isOwnLogFile(name))
            continue;
        const uint64_t size = it->file_size(e2);
        if (e2)
            continue;
        files.push_back({dir + "/" + name, size});
    }
    // Dates in the names are zero-padded with the year first, so name order is age order.
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    uint64_t total = 0;
    for (const auto& f : files)
        total += f.size;
    size_t first = 0;
    // With a limit of 10000 and files of 4000, 3000 and 2000 bytes, 9000 + 2048 is too much, so
    // the oldest goes; 5000 + 2048 fits and the loop stops. The 2048 leaves room for new lines.
    while (first < files.size() && total + 2048 >= static_cast<uint64_t>(limit)) {
        fs::remove(files[first].path, ec);
        total -= files[first].size;
        ++first;
    }
    if (first >= files.size())
        return;
    const Entry& last = files.back();
    if (last.size <= static_cast<uint64_t>(limit / 3))
        return;
    const size_t us = last.path.rfind('_');
    if (us == std::string::npos) {
        fs::remove(last.path, ec);
        return;
    }
    char tail[32];
    snprintf(tail, sizeof tail, "%lld.log", static_cast<long long>(vkos::wallClockMs() / 1000));
    // The part after the last underscore becomes the current time in seconds, which frees the
    // day's name for a new file. Seconds starting with 1 sort before years starting with 2, so the
    // rolled file is removed before the dated ones.
    fs::rename(last.path, last.path.substr(0, us + 1) + tail, ec);
}

// Housekeeping counts its first 30 s from the library's load.
[[maybe_unused]] const bool g_loaded = (state(), true);

} // namespace

void SrsLogger::Install()
{
    vkrtmp::setLogSink(&SrsLogger::Sink);
}

void SrsLogger::Trace(const char* text)
{
    Log(QMC_LOG_DEBUG, "srs_trace: %s", text);
}

void SrsLogger::Warn(const char* text)
{
    Log(QMC_LOG_WARN, "srs_warn: %s", text);
}

void SrsLogger::Error(const char* text)
{
    Log(QMC_LOG_ERROR, "srs_error: %s", text);
}

// Levels below warn, info included, are logged as traces at debug level.
void SrsLogger::Sink(int level, const char* text)
{
    if (level >= QMC_LOG_ERROR)
        Error(text);
    else if (level == QMC_LOG_WARN)
        Warn(text);
    else
        Trace(text);
}

std::string LogFilePath(const std::string& dir, int year, int month, int day)
{
    char name[64];
    snprintf(name, sizeof name, "/qmc_%4.4d-%2.2d-%2.2d.log", year, month, day);
    return dir + name;
}

// Backslashes count as separators, but only in the copy. A bare file name or a file directly under
// the root needs no folder.
bool CreateParentDirectories(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return true;
    const std::string parent = p.substr(0, slash);
    if (parent.empty())
        return true;
    // Made owner-only, or narrowed when an earlier run left it open.
    return vkos::makeLogFolder(parent);
}

void SetLogConfig(int level, const char* dir, int sizeLimit)
{
    SrsLogger::Install();
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.level = level;
    s.dir = dir ? dir : "";
    s.sizeLimit = sizeLimit;
}

void RunHousekeepingNow()
{
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    housekeeping(s.dir, s.sizeLimit);
    // Restarts the interval, so the next automatic run is a full 30 s away.
    s.lastHousekeeping = vkos::monotonicMs();
}

void Log(int level, const char* format, ...)
{
    LogState& s = state();
    {
        // A filtered message leaves here before any time or formatting work is done.
        std::lock_guard<std::mutex> g(s.lock);
        if (level < s.level || s.level >= QMC_LOG_NONE)
            return;
    }
    const int64_t ms = vkos::wallClockMs();
    const time_t secs = static_cast<time_t>(ms / 1000);
    tm lt{};
    localtime_r(&secs, &lt);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%2.2d:%2.2d:%2.2d.%3.3d ", lt.tm_hour, lt.tm_min, lt.tm_sec,
             static_cast<int>(ms % 1000));
    // Levels outside 0 to 5 use the nearest tag.
    const char* tag = kTags[level < 0 ? 0 : level > 5 ? 5 : level];

    std::lock_guard<std::mutex> g(s.lock);
    // The lock was released in between, so the level may have changed since the first check.
    if (level < s.level)
        return;
    const std::string path = LogFilePath(s.dir, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    const int64_t now = vkos::monotonicMs();
    // Measured on the monotonic clock, so setting the system time does not disturb the interval.
    if (now - s.lastHousekeeping > kHousekeepingIntervalMs) {
        housekeeping(s.dir, s.sizeLimit);
        s.lastHousekeeping = now;
    }
    int n = snprintf(s.line, sizeof s.line, "%s%s", stamp, tag);
    va_list ap;
    va_start(ap, format);
    // Returns the length the whole text needs, even when it was cut, so n can pass the end of the
    // buffer until it is limited below.
    const int m = vsnprintf(s.line + n, sizeof s.line - static_cast<size_t>(n), format, ap);
    va_end(ap);
    if (m < 0)
        return;
    n += m;
    // A line longer than the buffer is cut and still ends with its break.
    if (n > kLogLineBuffer - 2)
        n = kLogLineBuffer - 2;
    s.line[n++] = '\n';
    if (!CreateParentDirectories(path))
        return;
    // Opened anew for each line, so the first line after midnight or a rollover goes to the right
    // file.
    FILE* f = vkos::openLogFile(path);
    if (!f)
        return;
    fwrite(s.line, 1, static_cast<size_t>(n), f);
    fclose(f);
}

} // namespace qmc

namespace qmc {

std::string RedactAddress(const std::string& url)
{
    // The one rule every stream library's log follows.
    return vkos::maskAddress(url);
}

} // namespace qmc
