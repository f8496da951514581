// nginx with its RTMP module as a private peer for tests and benchmarks: own
// folder and config, a free loopback port, "daemon off" and "master_process
// off", stopped by its process id. Also starts the helper programs (ffmpeg,
// ffprobe) the same way.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rtmptest {

// Starts a program with stdin from /dev/null and stdout/stderr appended to
// logFile; -1 on failure.
pid_t spawnProcess(const std::vector<std::string>& args, const std::string& logFile);
// true once the process ended within ms (it is reaped); *status its status.
bool waitExited(pid_t pid, int ms, int* status = nullptr);
// SIGTERM, then SIGKILL after a grace period; pid becomes -1.
void stopProcess(pid_t& pid);
// A loopback port that was free a moment ago.
uint16_t freeLoopbackPort();
std::string readTextFile(const std::string& path);

class NginxPeer {
public:
    // nginx's program and the folder it may use (created).
    NginxPeer(std::string nginx, std::string dir);
    ~NginxPeer();
    NginxPeer(const NginxPeer&) = delete;
    NginxPeer& operator=(const NginxPeer&) = delete;

    // The RTMP module's file, or empty when it is not installed.
    static std::string rtmpModule();
    // The number of messages nginx queues per client before it drops what
    // a slow reader cannot take (nginx's default when 0). Set before start().
    void setOutQueue(int messages) { m_outQueue = messages; }
    // Starts it with application "live" and waits until it accepts.
    bool start();
    void stop();
    pid_t pid() const { return m_pid; }
    uint16_t port() const { return m_port; }
    std::string url(const std::string& stream) const;
    std::string errorLog() const;

private:
    std::string m_nginx;
    std::string m_dir;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
    int m_outQueue = 0;
};

} // namespace rtmptest
