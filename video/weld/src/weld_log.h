// weldc's own log: daily files (or the console), levels "debug" and "trace",
// one process-wide lock.
#pragma once

#include <mutex>
#include <string>

namespace weld {

class WeldNonCopyAble {
public:
    WeldNonCopyAble() = default;
    WeldNonCopyAble(const WeldNonCopyAble &) = delete;
    WeldNonCopyAble &operator=(const WeldNonCopyAble &) = delete;

protected:
    ~WeldNonCopyAble() = default;
};

class WeldLog : public WeldNonCopyAble {
public:
    // An unknown switch, target or level, or an empty directory or prefix,
    // leaves that setting as it was.
    void configure(const std::string &onOff, const std::string &target, const std::string &level,
                   const std::string &directory, const std::string &prefix);
    void debug(const std::string &text);
    void trace(const std::string &text);

    // For tests: the settings back to their defaults.
    void reset();
    std::string directory() const;

private:
    void write(bool traceRecord, const std::string &text);

    mutable std::mutex m_lock;
    std::string m_switch = "on";
    std::string m_target = "file";
    std::string m_level = "debug";
    std::string m_directory;
    std::string m_prefix;
};

class WeldcLog : public WeldLog {};

WeldcLog &Log();

} // namespace weld
