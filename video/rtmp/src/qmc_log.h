// The library's daily log file with its level filter and size housekeeping.
#pragma once

#include <string>

namespace qmc {

enum { QMC_LOG_ALL = 0, QMC_LOG_DEBUG = 1, QMC_LOG_INFO = 2, QMC_LOG_WARN = 3, QMC_LOG_ERROR = 4, QMC_LOG_NONE = 5 };

constexpr int kLogLineBuffer = 32768;
constexpr int kHousekeepingIntervalMs = 30000;

// Writes one line when level is at or above the configured level.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetLogConfig(int level, const char* dir, int sizeLimit);

// Creates the folders above path; true when they exist afterwards.
bool CreateParentDirectories(const std::string& path);

// Runs housekeeping now (the writer runs it every 30 s by itself).
void RunHousekeepingNow();

// The protocol layer's log sink: its trace, warn and error messages join
// this log at levels 1, 3 and 4 with their own prefix.
class SrsLogger {
public:
    static void Install();
    static void Trace(const char* text);
    static void Warn(const char* text);
    static void Error(const char* text);

private:
    static void Sink(int level, const char* text);
};

// The file a line written at the given local time goes to (for tests).
std::string LogFilePath(const std::string& dir, int year, int month, int day);

} // namespace qmc

#define QMC_LOG(level, ...) ::qmc::Log((level), __VA_ARGS__)

namespace qmc {
// A stream address as logs may show it: vkos::maskAddress, the rule every
// stream library's log follows.
std::string RedactAddress(const std::string& url);
} // namespace qmc
