// The library's one logger: lines with time, thread, connection number and
// level name go to a daily file, the console, or instead to a callback.
#pragma once

#include "qbmp_sdk/qbmp_sdk.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace qbmp_sdk {

enum { QBMP_LOG_NONE = 0, QBMP_LOG_ERROR = 1, QBMP_LOG_WARN = 2, QBMP_LOG_INFO = 3, QBMP_LOG_DEBUG = 4 };

class QbmpLogger {
public:
    virtual ~QbmpLogger();
    virtual bool isFileOpen();
    void logf(int level, int conn, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    void configure(const char* dir, int level, int output, QbmpLogCallback cb);
    int level() const;
    // Period text of a given time (tests move the clock past midnight).
    std::string periodText(time_t t) const;
    void setClockForTest(time_t (*clock)());

protected:
    void writeLine(int level, int conn, const char* msg);
    bool openForPeriod(); // under m_lock

    mutable std::mutex m_lock;
    int m_level = 3;
    int m_output = 2;
    QbmpLogCallback m_callback = nullptr;
    FILE* m_file = nullptr;
    std::string m_path;
    std::string m_dir;
    std::string m_period;
    std::string m_prefix;
    int m_period_mode = 2;
    time_t (*m_clock)() = nullptr;
};

class QbmpLoggerEx : public QbmpLogger {
public:
    ~QbmpLoggerEx() override;
};

QbmpLoggerEx& qbmpLogger();

} // namespace qbmp_sdk

#define QLOG(level, conn, ...) ::qbmp_sdk::qbmpLogger().logf((level), (conn), __VA_ARGS__)
