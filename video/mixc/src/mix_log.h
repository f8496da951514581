// The library's one logger: records with a level and the source location,
// to the standard output or to a daily file. Silent until QMIXC_EnableLog.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <string>

namespace mix {

enum { LOG_DEBUG = 1, LOG_INFO = 2, LOG_WARN = 3, LOG_ERROR = 4, LOG_OFF = 5 };

// Configures as QMIXC_EnableLog does (a null directory changes nothing).
void logEnable(const char* directory, int level, int to_file);
void logWrite(int level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// The "<prefix>_Y_MM_DD.log" path of a local date (tests).
std::string logFileName(int year, int month, int day);
// Back to the state at load time (tests).
void logResetForTest();
const char* buildText(); // "<40 hex digits> build at <date> <time>"
const char* buildId();   // the 40 hex digits

} // namespace mix

#define MIXLOG(level, ...) ::mix::logWrite((level), __FILE__, __LINE__, __VA_ARGS__)

// Handles are printed at the full width of a pointer.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define MIX_H "%016" PRIxPTR
#else
#define MIX_H "%08" PRIxPTR
#endif
#define MIX_HV(h) (reinterpret_cast<uintptr_t>(h))
