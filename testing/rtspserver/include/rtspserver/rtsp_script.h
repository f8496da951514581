// Runs testing/rtspserver/rtsp_server.py as a child process for a test: a
// free loopback port, the clips the fixture made, stopped by its pid.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace rtsptest {

// Folder of the fixture's clips (h264.mov, h265.mov).
inline std::string ClipDir() {
  const char* d = getenv("VK_RTSP_CLIPS");
  return d ? d : RTSPSERVER_CLIP_DIR;
}

// A loopback TCP socket on a free port, for a peer that is not there: only
// bound (connections are refused) or listening (the kernel accepts them but
// nobody ever answers). Sets *url to an rtsp address on it; -1 on failure.
inline int LoopbackSocket(bool listening, std::string* url) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && listen(fd, 4) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *url = "rtsp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/none";
  return fd;
}

class RtspScript {
 public:
  RtspScript() = default;
  ~RtspScript() { stop(); }
  RtspScript(const RtspScript&) = delete;
  RtspScript& operator=(const RtspScript&) = delete;

  // Serves NAME=CLIP mounts ("h264" and "h265" by default); true once the
  // port is known (within timeout_ms). With `live` each clip is one shared
  // stream running from the server's start, joined wherever it is.
  bool start(std::vector<std::string> mounts = {}, int timeout_ms = 30000, bool live = false) {
    if (mounts.empty())
      mounts = {"h264=" + ClipDir() + "/h264.mov", "h265=" + ClipDir() + "/h265.mov"};
    char tmpl[] = "/tmp/rtspscript-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    m_dir = tmpl;
    const std::string portFile = m_dir + "/port";
    std::vector<std::string> args = {RTSPSERVER_PYTHON, RTSPSERVER_SCRIPT, "--port-file", portFile};
    if (live) args.push_back("--live");
    args.insert(args.end(), mounts.begin(), mounts.end());
    m_pid = fork();
    if (m_pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      if (!freopen("/dev/null", "w", stdout)) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (m_pid < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(portFile);
      if (in >> m_port && m_port > 0) return true;
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    if (!m_dir.empty()) {
      std::remove((m_dir + "/port").c_str());
      rmdir(m_dir.c_str());
      m_dir.clear();
    }
  }

  int port() const { return m_port; }
  std::string url(const std::string& name) const {
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/" + name;
  }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_dir;
};

}  // namespace rtsptest
