// One nginx stream, two subscribers: a qmc play handle in this process and
// `ffmpeg -i rtmp://… -c copy -f null -`. Both subscribe before ffmpeg
// publishes the clip (as fast as nginx takes it, or at rate times real time);
// afterwards the CPU time of each is printed with the ratio.
//   rtmp_play_bench <clip.flv> <work folder> [rate]
#include "qmc/qmc.h"
#include "rtmpserver/nginx_peer.h"
#include "vkos/vkos.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

std::atomic<int> g_frames{0};
std::atomic<int64_t> g_bytes{0};
std::atomic<int64_t> g_lastDataMs{0};
std::atomic<int> g_event{0};

void onEvent(QMC_HANDLE, void*, int code, const char*)
{
    g_event.store(code);
}

void onData(QMC_HANDLE, void*, int type, const void*, int len, int, int)
{
    if (type == QMC_DATATYPE_H264_KEY || type == QMC_DATATYPE_H264)
        ++g_frames;
    g_bytes += len;
    g_lastDataMs.store(vkos::monotonicMs());
}

double cpuSeconds(const rusage& ru)
{
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool waitFor(const std::function<bool()>& cond, int ms)
{
    const int64_t end = vkos::monotonicMs() + ms;
    while (!cond()) {
        if (vkos::monotonicMs() > end)
            return false;
        vkos::sleepMs(10);
    }
    return true;
}

// Reaps pid within ms (SIGTERM after that) with its own CPU time.
double reapCpu(pid_t pid, int ms)
{
    rusage ru{};
    int st = 0;
    const int64_t end = vkos::monotonicMs() + ms;
    while (wait4(pid, &st, WNOHANG, &ru) != pid) {
        if (vkos::monotonicMs() > end) {
            kill(pid, SIGTERM);
            if (!waitFor([&] { return wait4(pid, &st, WNOHANG, &ru) == pid; }, 5000)) {
                kill(pid, SIGKILL);
                wait4(pid, &st, 0, &ru);
            }
            break;
        }
        vkos::sleepMs(20);
    }
    return cpuSeconds(ru);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: rtmp_play_bench <clip.flv> <work folder> [rate]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string clip = argv[1];
    const std::string dir = argv[2];
    const double rate = argc > 3 ? std::atof(argv[3]) : 0;
    rtmptest::NginxPeer nginx(NGINX_PROGRAM, dir + "/nginx");
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    QMC_RegisterCallback(onEvent, onData);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QMC_HANDLE h = QMC_Connect(nginx.url("bench").c_str(), 0, 0, nullptr);
    pid_t sub = rtmptest::spawnProcess({FFMPEG_PROGRAM, "-hide_banner", "-nostdin", "-loglevel", "error", "-stats",
                                        "-i", nginx.url("bench"), "-c", "copy", "-f", "null", "-"},
                                       dir + "/subscriber.log");
    if (!h || sub <= 0 || !waitFor([] { return g_event.load() == QMC_EVENTTYPE_CONNECTED; }, 10000)) {
        std::fprintf(stderr, "subscribers did not start\n");
        return 1;
    }
    vkos::sleepMs(1000); // the ffmpeg subscriber's play request reaches nginx
    std::vector<std::string> pubArgs = {FFMPEG_PROGRAM, "-hide_banner", "-nostdin", "-loglevel", "error"};
    if (rate > 0) {
        pubArgs.push_back("-readrate");
        pubArgs.push_back(std::to_string(rate));
    }
    for (const char* a : {"-i", clip.c_str(), "-c", "copy", "-f", "flv"})
        pubArgs.push_back(a);
    pubArgs.push_back(nginx.url("bench"));
    const int64_t t0 = vkos::monotonicMs();
    pid_t pub = rtmptest::spawnProcess(pubArgs, dir + "/publisher.log");
    rtmptest::waitExited(pub, 600000);
    std::printf("publisher done after %.1f s, qmc has %d frames\n", (vkos::monotonicMs() - t0) / 1000.0,
                g_frames.load());
    // The publisher is done; the subscribers end once their data stops.
    waitFor([] { return vkos::monotonicMs() - g_lastDataMs.load() > 2000; }, 60000);
    const double wallS = (g_lastDataMs.load() - t0) / 1000.0;
    const double ffmpegCpu = reapCpu(sub, 10000);
    QMC_Close(h);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double ours = cpuSeconds(after) - cpuSeconds(before);
    std::printf("frames received by qmc: %d (%lld bytes) in %.1f s\n", g_frames.load(),
                static_cast<long long>(g_bytes.load()), wallS);
    std::printf("qmc play handle CPU: %.3f s\n", ours);
    const std::string subLog = rtmptest::readTextFile(dir + "/subscriber.log");
    const size_t last = subLog.rfind("frame=");
    std::printf("ffmpeg subscriber: %s\n",
                last == std::string::npos ? "no progress line" : subLog.substr(last, subLog.find_first_of("\r\n", last) - last).c_str());
    std::printf("ffmpeg subscriber CPU: %.3f s\n", ffmpegCpu);
    std::printf("ratio qmc / ffmpeg: %.3f\n", ffmpegCpu > 0 ? ours / ffmpegCpu : 0.0);
    if (rate == 1 && wallS > 0)
        std::printf("qmc share of one core while live: %.3f %%\n", 100.0 * ours / wallS);
    nginx.stop();
    return 0;
}
