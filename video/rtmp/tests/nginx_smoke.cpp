// The session against a real peer: nginx with its RTMP module, fed by
// ffmpeg. Both run privately (own folder, own config, a free loopback port)
// and are stopped by their process ids.
#include "qmc_context.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::string& logFile)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool exited(pid_t pid, int ms)
{
    const int64_t end = vkos::monotonicMs() + ms;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        vkos::sleepMs(20);
    } while (vkos::monotonicMs() < end);
    return false;
}

void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!exited(pid, 5000)) {
        kill(pid, SIGKILL);
        exited(pid, 5000);
    }
    pid = -1;
}

uint16_t freePort()
{
    uint16_t port = 0;
    int fd = vkos::tcpListenLoopback(0, &port);
    vkos::closeSocket(fd);
    return port;
}

std::string rtmpModule()
{
    for (const char* p : {"/usr/lib/nginx/modules/ngx_rtmp_module.so", "/usr/share/nginx/modules/ngx_rtmp_module.so"})
        if (fs::exists(p))
            return p;
    return {};
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QmcNginx : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* nginx = getenv("VK_NGINX");
        const char* ffmpeg = getenv("VK_FFMPEG");
        m_module = rtmpModule();
        if (!nginx || !ffmpeg || m_module.empty())
            GTEST_SKIP() << "nginx, its RTMP module or ffmpeg is missing";
        m_nginx = nginx;
        m_ffmpeg = ffmpeg;
        m_dir = fs::absolute("nginx-peer");
        fs::create_directories(m_dir / "logs");
    }
    void TearDown() override
    {
        stop(m_ffmpegPid);
        stop(m_nginxPid);
        if (HasFailure() && !m_dir.empty()) {
            std::cerr << "nginx error log:\n" << readFile(m_dir / "error.log");
            std::cerr << "ffmpeg log:\n" << readFile(m_dir / "ffmpeg.log");
        }
    }

    bool startNginx()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = freePort();
            std::ofstream conf(m_dir / "nginx.conf");
            conf << "load_module " << m_module << ";\n"
                 << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                 << "pid " << (m_dir / "nginx.pid").string() << ";\n"
                 << "error_log " << (m_dir / "error.log").string() << " info;\n"
                 << "events { worker_connections 64; }\n"
                 << "rtmp {\n  server {\n    listen 127.0.0.1:" << m_port << ";\n"
                 << "    chunk_size 4096;\n    ack_window 32768;\n"
                 << "    application live { live on; }\n  }\n}\n";
            conf.close();
            m_nginxPid = spawn({m_nginx, "-p", m_dir.string() + "/", "-c", (m_dir / "nginx.conf").string(), "-e",
                                (m_dir / "error.log").string()},
                               (m_dir / "nginx.out").string());
            if (m_nginxPid <= 0)
                return false;
            // Up once it accepts connections; a port taken meanwhile ends it.
            const int64_t end = vkos::monotonicMs() + 10000;
            while (vkos::monotonicMs() < end) {
                int err = 0;
                int fd = vkos::tcpConnect("127.0.0.1", m_port, 200, &err);
                if (fd >= 0) {
                    vkos::closeSocket(fd);
                    return true;
                }
                int status = 0;
                if (waitpid(m_nginxPid, &status, WNOHANG) == m_nginxPid) {
                    m_nginxPid = -1;
                    break;
                }
                vkos::sleepMs(50);
            }
            stop(m_nginxPid);
        }
        return false;
    }

    bool startFfmpeg()
    {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/cam";
        m_ffmpegPid = spawn({m_ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-re",
                             "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                             "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=8000",
                             "-vf", "noise=alls=20:allf=t", "-c:v", "libx264", "-preset", "ultrafast",
                             "-tune", "zerolatency", "-bf", "0", "-g", "25", "-b:v", "600k", "-pix_fmt", "yuv420p",
                             "-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1", "-t", "120", "-f", "flv", url},
                            (m_dir / "ffmpeg.log").string());
        return m_ffmpegPid > 0;
    }

    std::string m_nginx, m_ffmpeg, m_module;
    fs::path m_dir;
    uint16_t m_port = 0;
    pid_t m_nginxPid = -1;
    pid_t m_ffmpegPid = -1;
};

TEST_F(QmcNginx, PlaysWhatFfmpegPublishes)
{
    ASSERT_TRUE(startNginx());
    ASSERT_TRUE(startFfmpeg());

    qmc::Context ctx("rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/cam", "qms1.0");
    ASSERT_EQ(ctx.Handshake(), 0);
    ASSERT_EQ(ctx.ConnectApp(), 0);
    EXPECT_EQ(ctx.ServerExtProtocol(), ""); // nginx knows nothing of it
    ASSERT_EQ(ctx.Play(), 0);
    ctx.SetRecvTimeout(20000000);

    bool meta = false, avcHeader = false;
    int videos = 0, audios = 0;
    uint32_t lastVideoTs = 0;
    const int64_t end = vkos::monotonicMs() + 90000;
    while (vkos::monotonicMs() < end) {
        int type = 0;
        uint32_t ts = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(ctx.ReadPacket(&type, &ts, &data, false), 0);
        if (type == qmc::QMC_RTMP_DATA && data.size() > 13 && std::string(data.begin() + 3, data.begin() + 13) == "onMetaData")
            meta = true;
        if (type == qmc::QMC_RTMP_VIDEO && data.size() > 5) {
            EXPECT_EQ(data[0] & 0x0F, 7); // AVC
            if (data[1] == 0) {
                avcHeader = true;
            } else {
                EXPECT_TRUE(avcHeader) << "a frame before the sequence header";
                EXPECT_GE(ts, lastVideoTs);
                lastVideoTs = ts;
                ++videos;
            }
        }
        if (type == qmc::QMC_RTMP_AUDIO && !data.empty()) {
            EXPECT_EQ(data[0] >> 4, 7); // G.711 A-law
            ++audios;
        }
        if (meta && avcHeader && videos >= 50 && audios >= 20 && ctx.client()->protocol().acksSent() >= 4)
            break;
    }
    EXPECT_TRUE(meta);
    EXPECT_TRUE(avcHeader);
    EXPECT_GE(videos, 50);
    EXPECT_GE(audios, 20);
    // Reading went on past several of nginx's acknowledgement windows.
    EXPECT_EQ(ctx.client()->protocol().peerWindow(), 32768u);
    EXPECT_GE(ctx.client()->protocol().acksSent(), 4);
}

} // namespace
