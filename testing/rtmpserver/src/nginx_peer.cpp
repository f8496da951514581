/*
 * Runs programs as child processes and builds a private nginx on top of that. A start attempt
 * picks a port, writes the config for it, spawns nginx and polls until a connect succeeds and the
 * listening socket proves to belong to the child. The process id ties the steps together: it comes
 * from the spawn, is used for the ownership check and the signals, and returns to -1 once the
 * child is reaped or stopped, so that no later call signals it again.
 */
#include "rtmpserver/nginx_peer.h"

#include "vkos/vkos.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace rtmptest {

pid_t spawnProcess(const std::vector<std::string>& args, const std::string& logFile)
{
    // The pointers refer to the caller's strings, which outlive the call. args must hold at least
    // the program, and its first entry must be a path, since posix_spawn does not search PATH.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in the order they were added, so stderr duplicates descriptor 1 after it was
    // opened on the log, and both streams share one file.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool waitExited(pid_t pid, int ms, int* status)
{
    const int64_t end = vkos::monotonicMs() + ms;
    do {
        int st = 0;
        // WNOHANG returns 0 while the child still runs. The call that returns the pid also reaps
        // the child, after which the number may go to another process and must not be waited for
        // or signalled. The loop body runs before the time is checked, so ms = 0 still polls once.
        if (waitpid(pid, &st, WNOHANG) == pid) {
            if (status)
                *status = st;
            return true;
        }
        vkos::sleepMs(20);
    } while (vkos::monotonicMs() < end);
    return false;
}

void stopProcess(pid_t& pid)
{
    // kill() with 0 or a negative number addresses whole groups of processes, so such a pid must
    // not reach it.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!waitExited(pid, 5000)) {
        kill(pid, SIGKILL);
        // The second wait reaps the killed child, which would otherwise stay behind as a zombie.
        waitExited(pid, 5000);
    }
    pid = -1;
}

namespace {

// True when the process holds a socket listening on the loopback port. A
// port picked free can be taken by another test before nginx binds it; then
// nginx exits, but a connect could still reach the other listener.
bool ownsListeningPort(pid_t pid, uint16_t port)
{
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line); // header
    std::vector<std::string> inodes;
    while (std::getline(tcp, line)) {
        unsigned sl = 0, localAddr = 0, localPort = 0, remAddr = 0, remPort = 0, state = 0;
        unsigned long txq = 0, rxq = 0, inode = 0;
        unsigned tr = 0, uid = 0;
        unsigned long when = 0, retr = 0, timeout = 0;
        // Addresses, ports and state are hexadecimal: a local field ending in :1F90 is port 8080,
        // and state 0A is LISTEN. All 14 conversions must succeed, as the inode is the last of
        // them.
        if (std::sscanf(line.c_str(), " %u: %x:%x %x:%x %x %lx:%lx %x:%lx %lx %u %lu %lu", &sl, &localAddr,
                        &localPort, &remAddr, &remPort, &state, &txq, &rxq, &tr, &when, &retr, &uid, &timeout,
                        &inode) == 14 &&
            localPort == port && state == 0x0A)
            inodes.push_back("socket:[" + std::to_string(inode) + "]");
    }
    if (inodes.empty())
        return false;
    std::error_code ec;
    // A socket's descriptor link reads like "socket:[12345]", the same form as the strings built
    // above. If the process is already gone, ec takes the error, the loop has no entries and the
    // answer is false.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code lec;
        const std::string target = fs::read_symlink(fd.path(), lec).string();
        for (const auto& inode : inodes)
            if (!lec && target == inode)
                return true;
    }
    return false;
}

} // namespace

uint16_t freeLoopbackPort()
{
    uint16_t port = 0;
    // The socket is closed at once, so nothing reserves the port; start() copes with losing it by
    // trying again.
    int fd = vkos::tcpListenLoopback(0, &port);
    vkos::closeSocket(fd);
    return port;
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

NginxPeer::NginxPeer(std::string nginx, std::string dir) : m_nginx(std::move(nginx)), m_dir(std::move(dir))
{
    std::error_code ec;
    fs::create_directories(fs::path(m_dir) / "logs", ec);
}

NginxPeer::~NginxPeer()
{
    stop();
}

std::string NginxPeer::rtmpModule()
{
    for (const char* p : {"/usr/lib/nginx/modules/ngx_rtmp_module.so", "/usr/share/nginx/modules/ngx_rtmp_module.so"})
        if (fs::exists(p))
            return p;
    return {};
}

std::string NginxPeer::url(const std::string& stream) const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/" + stream;
}

std::string NginxPeer::errorLog() const
{
    return readTextFile(m_dir + "/error.log");
}

bool NginxPeer::start()
{
    const std::string module = rtmpModule();
    if (module.empty())
        return false;
    const fs::path dir(m_dir);
    // Each attempt picks a new port and rewrites the config, because the port can be lost before
    // nginx binds it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freeLoopbackPort();
        std::ofstream conf(dir / "nginx.conf");
        // load_module has to come before the events and rtmp blocks. With the daemon and master
        // process off, nginx stays in the spawned process, so m_pid is also the process that owns
        // the listening socket.
        conf << "load_module " << module << ";\n"
             << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << (dir / "nginx.pid").string() << ";\n"
             << "error_log " << (dir / "error.log").string() << " info;\n"
             << "events { worker_connections 64; }\n"
             << "rtmp {\n  server {\n    listen 127.0.0.1:" << m_port << ";\n"
             << "    chunk_size 4096;\n    ack_window 32768;\n";
        if (m_outQueue > 0)
            conf << "    out_queue " << m_outQueue << ";\n";
        conf << "    application live { live on; }\n  }\n}\n";
        conf.close();
        m_pid = spawnProcess({m_nginx, "-p", m_dir + "/", "-c", (dir / "nginx.conf").string(), "-e",
                              (dir / "error.log").string()},
                             (dir / "nginx.out").string());
        if (m_pid <= 0)
            return false;
        // Up once it accepts connections; a port taken meanwhile ends it.
        const int64_t end = vkos::monotonicMs() + 10000;
        while (vkos::monotonicMs() < end) {
            int err = 0;
            int fd = vkos::tcpConnect("127.0.0.1", m_port, 200, &err);
            if (fd >= 0) {
                vkos::closeSocket(fd);
                // If another process answered, polling goes on until nginx exits or the time runs
                // out.
                if (ownsListeningPort(m_pid, m_port))
                    return true;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The child has just been reaped; with -1 the stopProcess() below does nothing.
                m_pid = -1;
                break;
            }
            vkos::sleepMs(50);
        }
        // After a timeout nginx still runs and has to end before the next attempt replaces m_pid.
        stopProcess(m_pid);
    }
    return false;
}

void NginxPeer::stop()
{
    stopProcess(m_pid);
}

} // namespace rtmptest
