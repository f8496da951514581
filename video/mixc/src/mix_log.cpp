/*
 * Formats one record at a time and passes it to the console or to a file named after the local
 * date. A single process-wide struct holds the threshold, directory, prefix and target, and its
 * mutex stays held through a whole write, so records of different threads do not mix. The file is
 * opened and closed for each record, so a change of date needs no rollover step.
 */
#include "mix_log.h"

#include "vkos/vkos.h"
#include "vkos/vkos_console.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace mix {

namespace {

// Limit of a whole line with its newline; the buffer in logWrite has one byte more for the
// terminator.
constexpr size_t kMaxLine = 4096;
// Indexed by level: the empty first entry makes LOG_DEBUG (1) find "Debug". logWrite refuses
// levels outside 1 to 4 before it indexes.
const char* const kWords[] = {"", "Debug", "Info", "Warn", "Error"};

struct Logger {
    std::mutex lock;
    int threshold = LOG_OFF;
    std::string directory;
    std::string prefix = "_";
    bool to_file = false;
    bool cwd_announced = false;
};

Logger& logger()
{
    // Never destroyed: connection threads may still log while the process exits.
    static Logger* l = new Logger;
    return *l;
}

const char* baseName(const char* path)
{
    if (!path)
        return "";
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            b = p + 1;
    return b;
}

} // namespace

// Takes the logger's mutex, so it must not be called from logWrite, which already holds it and
// builds the same name inline.
std::string logFileName(int year, int month, int day)
{
    Logger& l = logger();
    std::lock_guard<std::mutex> g(l.lock);
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d_%02d_%02d.log", l.prefix.c_str(), year, month, day);
    return name;
}

void logEnable(const char* directory, int level, int to_file)
{
    if (!directory)
        return;
    {
        Logger& l = logger();
        std::lock_guard<std::mutex> g(l.lock);
        // Levels outside 1 to 5 switch logging off: 0 and 9 both become LOG_OFF, which is above
        // LOG_ERROR.
        l.threshold = (level >= 1 && level <= 5) ? level : LOG_OFF;
        if (*directory)
            l.directory = directory;
        l.prefix = "Qmixc";
        if (to_file)
            l.to_file = true;
    }
    // Sent after the block has released the mutex, because logWrite locks it again and would
    // deadlock.
    MIXLOG(LOG_INFO, "Qmixc: %s", buildText());
}

void logResetForTest()
{
    Logger& l = logger();
    std::lock_guard<std::mutex> g(l.lock);
    l.threshold = LOG_OFF;
    l.directory.clear();
    l.prefix = "_";
    l.to_file = false;
    l.cwd_announced = false;
}

void logWrite(int level, const char* file, int line, const char* fmt, ...)
{
    Logger& l = logger();
    std::lock_guard<std::mutex> g(l.lock);
    if (level < l.threshold || level < LOG_DEBUG || level > LOG_ERROR)
        return;
    const int64_t ms = vkos::wallClockMs();
    const time_t secs = static_cast<time_t>(ms / 1000);
    tm lt{};
    if (!localtime_r(&secs, &lt))
        return;
    char text[kMaxLine + 1];
    int n = std::snprintf(text, sizeof text, "[%s %02d:%02d:%02d.%03d][%s][%s:%d]", l.prefix.c_str(),
                          lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(ms % 1000), kWords[level],
                          baseName(file), line);
    if (n < 0)
        return;
    size_t used = static_cast<size_t>(n) < kMaxLine ? static_cast<size_t>(n) : kMaxLine - 1;
    va_list ap;
    va_start(ap, fmt);
    // The text is cut so that the whole line with its "\n" fits.
    const int m = std::vsnprintf(text + used, kMaxLine - used, fmt, ap);
    va_end(ap);
    // vsnprintf returns the uncut length. With 60 bytes used and m = 5000, 4035 are added, so the
    // newline lands at 4095 and the terminator at 4096.
    if (m > 0)
        used += static_cast<size_t>(m) < kMaxLine - used ? static_cast<size_t>(m) : kMaxLine - used - 1;
    text[used++] = '\n';
    text[used] = '\0';
    if (!l.to_file) {
        vkos_console_write(1, text, used);
        return;
    }
    if (l.directory.empty()) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            l.directory = cwd;
        if (!l.cwd_announced) {
            vkos_console_printf(1, "%s\n", l.directory.c_str());
            l.cwd_announced = true;
        }
    }
    std::string dir = l.directory;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    std::string failed;
    if (!vkos::makeLogFolder(dir, &failed)) {
        vkos_console_printf(1, "qmixc create dirs=%s failed, err=%d\n", failed.c_str(), errno);
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d_%02d_%02d.log", l.prefix.c_str(), lt.tm_year + 1900,
                  lt.tm_mon + 1, lt.tm_mday);
    const std::string path = dir + name;
    FILE* f = vkos::openLogFile(path);
    if (!f) {
        vkos_console_printf(1, "qmixc open file=%s failed finally, err=%d\n", path.c_str(), errno);
        return;
    }
    std::fwrite(text, 1, used, f);
    std::fclose(f);
}

} // namespace mix
