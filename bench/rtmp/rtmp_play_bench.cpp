// One nginx, two subscribers taking turns: this program's own play mode (a
// qmc play handle in a process of its own) and `ffmpeg -i rtmp://… -c copy
// -f null -`. Each run publishes the clip once to a fresh stream name with
// one subscriber on it; the subscriber joins before the publisher starts and
// ends by itself once it has every frame of the clip. Both sides are whole
// processes pinned to the same cpus, and both are measured the same way: the
// processor time the kernel reports when the process is reaped (start-up and
// all). The sides alternate (which goes first switches every pair).
//
// nginx drops what a slow reader cannot take once a client's queue fills
// (with its default queue ffmpeg, still probing the stream, lost 946 of 1500
// frames to a publisher running flat out), so its queue is made deeper than
// the clip: every subscriber gets every frame at any publish rate. Neither
// subscriber ends by itself when a live stream stops, so each is given the
// clip's frame count (ffmpeg as -frames:v) and ends after the last frame. A
// run whose subscriber did not get all the frames is an error, and no ratio
// is printed then.
//   rtmp_play_bench <clip.flv> <frames in clip> <clip seconds> <work folder> <rate> <runs> <cpus>
//     rate 0: publish as fast as nginx takes it, otherwise rate times real time
//   rtmp_play_bench play <url> <frames> <limit seconds>    (one subscriber)
#include "qmc/qmc.h"
#include "rtmpserver/nginx_peer.h"
#include "vkos/vkos.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- the subscriber process ------------------------------------------------

std::mutex g_mutex;
std::condition_variable g_changed;
int g_frames = 0;
int g_target = 0;
int64_t g_bytes = 0;
bool g_failed = false;

void onEvent(QMC_HANDLE, void*, int code, const char*)
{
    if (code == QMC_EVENTTYPE_CONNECTFAILED || code == QMC_EVENTTYPE_EXCEPTION_DISCONNECTED) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_failed = true;
        g_changed.notify_all();
    }
}

void onData(QMC_HANDLE, void*, int type, const void*, int len, int, int)
{
    if (type != QMC_DATATYPE_H264_KEY && type != QMC_DATATYPE_H264)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bytes += len;
    if (++g_frames >= g_target)
        g_changed.notify_all();
}

int play(const char* url, int frames, int limitS)
{
    g_target = frames;
    QMC_RegisterCallback(onEvent, onData);
    QMC_HANDLE h = QMC_Connect(url, 0, 0, nullptr);
    bool all = false;
    if (h) {
        std::unique_lock<std::mutex> lock(g_mutex);
        all = g_changed.wait_for(lock, std::chrono::seconds(limitS), [] { return g_failed || g_frames >= g_target; })
              && g_frames >= g_target;
    }
    QMC_Close(h);
    std::printf("frames %d bytes %lld\n", g_frames, static_cast<long long>(g_bytes));
    return all ? 0 : 1;
}

// ---- the driver --------------------------------------------------------------

struct Sample {
    double cpu = 0;  // processor seconds, user + system
    double wall = 0; // publisher start to subscriber exit
    int frames = -1;
};

double cpuSeconds(const rusage& ru)
{
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Reaps pid with its processor time; false (the process killed) when it
// outlives ms.
bool reap(pid_t pid, int ms, rusage* ru)
{
    const int64_t end = vkos::monotonicMs() + ms;
    int st = 0;
    while (wait4(pid, &st, WNOHANG, ru) != pid) {
        if (vkos::monotonicMs() > end) {
            kill(pid, SIGKILL);
            wait4(pid, &st, 0, ru);
            return false;
        }
        vkos::sleepMs(5);
    }
    return true;
}

// The last "frame=N" of an ffmpeg progress file, -1 when there is none.
int lastProgressFrame(const std::string& text)
{
    const size_t at = text.rfind("frame=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

struct Bench {
    rtmptest::NginxPeer* nginx;
    std::string self, clip, dir, cpus;
    int frames = 0;
    double rate = 0;
    int limitMs = 0;

    // One run of one side on its own stream; an error says what was missing.
    bool run(bool ours, const std::string& name, Sample* out, std::string* error) const
    {
        const std::string url = nginx->url(name);
        const std::string log = dir + "/" + name + ".log";
        const std::string progress = dir + "/" + name + ".progress";
        std::vector<std::string> args = {"/usr/bin/taskset", "-c", cpus};
        if (ours) {
            for (const std::string& a : {self, std::string("play"), url, std::to_string(frames),
                                         std::to_string(limitMs / 1000)})
                args.push_back(a);
        } else {
            for (const std::string& a :
                 {std::string(FFMPEG_PROGRAM), std::string("-hide_banner"), std::string("-nostdin"),
                  std::string("-loglevel"), std::string("error"), std::string("-nostats"), std::string("-progress"),
                  progress, std::string("-i"), url, std::string("-frames:v"), std::to_string(frames),
                  std::string("-c"), std::string("copy"), std::string("-f"), std::string("null"), std::string("-")})
                args.push_back(a);
        }
        pid_t sub = rtmptest::spawnProcess(args, log);
        if (sub <= 0) {
            *error = "the subscriber did not start";
            return false;
        }
        // The publisher starts once nginx has the subscriber's play request.
        const std::string joined = "play: name='" + name + "'";
        const int64_t joinEnd = vkos::monotonicMs() + 30000;
        while (nginx->errorLog().find(joined) == std::string::npos) {
            if (vkos::monotonicMs() > joinEnd) {
                rusage ru{};
                reap(sub, 0, &ru);
                *error = "the subscriber's play request did not reach nginx within 30 s";
                return false;
            }
            vkos::sleepMs(10);
        }
        std::vector<std::string> pub = {FFMPEG_PROGRAM, "-hide_banner", "-nostdin", "-loglevel", "error"};
        if (rate > 0) {
            pub.push_back("-readrate");
            pub.push_back(std::to_string(rate));
        }
        for (const char* a : {"-i", clip.c_str(), "-c", "copy", "-f", "flv"})
            pub.push_back(a);
        pub.push_back(url);
        const int64_t t0 = vkos::monotonicMs();
        pid_t p = rtmptest::spawnProcess(pub, dir + "/" + name + ".publisher.log");
        rusage ru{};
        const bool published = p > 0 && reap(p, limitMs, &ru);
        const bool ended = reap(sub, limitMs, &ru);
        out->wall = (vkos::monotonicMs() - t0) / 1000.0;
        out->cpu = cpuSeconds(ru);
        if (ours) {
            const std::string text = rtmptest::readTextFile(log);
            const size_t at = text.rfind("frames ");
            out->frames = at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 7);
        } else {
            out->frames = lastProgressFrame(rtmptest::readTextFile(progress));
        }
        if (!published)
            *error = "the publisher did not finish within the limit";
        else if (!ended)
            *error = "the subscriber did not end within the limit";
        else if (out->frames != frames)
            *error = "the subscriber got " + std::to_string(out->frames) + " of " + std::to_string(frames) + " frames";
        return error->empty();
    }
};

struct Summary {
    double median, low, high;
};

Summary summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double m = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {m, v.front(), v.back()};
}

std::string loadAverage()
{
    std::string s = rtmptest::readTextFile("/proc/loadavg");
    size_t cut = 0;
    for (int fields = 0; fields < 3 && cut != std::string::npos; ++fields)
        cut = s.find(' ', cut + 1);
    return s.substr(0, cut);
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && std::strcmp(argv[1], "play") == 0)
        return play(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc != 8) {
        std::fprintf(stderr, "usage: rtmp_play_bench <clip.flv> <frames in clip> <clip seconds> <work folder> <rate> "
                             "<runs> <cpus>\n       rtmp_play_bench play <url> <frames> <limit seconds>\n");
        return 2;
    }
    Bench b;
    b.clip = argv[1];
    b.frames = std::atoi(argv[2]);
    const double clipSeconds = std::atof(argv[3]);
    b.dir = argv[4];
    b.rate = std::atof(argv[5]);
    const int runs = std::atoi(argv[6]);
    b.cpus = argv[7];
    if (b.frames <= 0 || clipSeconds <= 0 || runs < 5) {
        std::fprintf(stderr, "rtmp_play_bench: needs the clip's frames and seconds, and at least 5 runs\n");
        return 2;
    }
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return 1;
    b.self.assign(self, static_cast<size_t>(n));
    // Publishing takes the clip's length divided by the rate (a few seconds
    // flat out); a minute more for start-up on a busy machine.
    b.limitMs = static_cast<int>(1000 * (clipSeconds / (b.rate > 0 ? b.rate : 10) + 60));

    rtmptest::NginxPeer nginx(NGINX_PROGRAM, b.dir + "/nginx");
    nginx.setOutQueue(4 * b.frames + 1024); // video frames are dropped from half full on
    if (!nginx.start()) {
        std::fprintf(stderr, "rtmp_play_bench: nginx did not start\n");
        return 1;
    }
    b.nginx = &nginx;
    std::printf("load average before: %s; subscribers on cpus %s\n", loadAverage().c_str(), b.cpus.c_str());
    std::vector<double> ours, theirs, ratio, oursShare, theirShare;
    for (int i = 1; i <= runs; ++i) {
        Sample s[2]; // [0] qmc, [1] ffmpeg
        for (int k = 0; k < 2; ++k) {
            const bool qmcSide = (k == 0) == (i % 2 == 1); // qmc first in odd pairs
            std::string error;
            const std::string name = std::string(qmcSide ? "qmc" : "ffmpeg") + std::to_string(i);
            if (!b.run(qmcSide, name, &s[qmcSide ? 0 : 1], &error)) {
                std::fprintf(stderr, "rtmp_play_bench: run %d, %s: %s; no ratio (logs in %s)\n", i,
                             qmcSide ? "qmc" : "ffmpeg", error.c_str(), b.dir.c_str());
                return 1;
            }
        }
        std::printf("run %d (%s first): qmc %d frames %.3f s CPU, ffmpeg %d frames %.3f s CPU, ratio %.3f\n", i,
                    i % 2 ? "qmc" : "ffmpeg", s[0].frames, s[0].cpu, s[1].frames, s[1].cpu, s[0].cpu / s[1].cpu);
        ours.push_back(s[0].cpu);
        theirs.push_back(s[1].cpu);
        ratio.push_back(s[0].cpu / s[1].cpu);
        oursShare.push_back(100 * s[0].cpu / s[0].wall);
        theirShare.push_back(100 * s[1].cpu / s[1].wall);
    }
    nginx.stop();
    std::printf("load average after: %s\n", loadAverage().c_str());
    const auto line = [](const char* what, const Summary& s, const char* unit) {
        std::printf("%s median %.3f%s (range %.3f .. %.3f)\n", what, s.median, unit, s.low, s.high);
    };
    std::printf("every run: both subscribers got all %d frames\n", b.frames);
    line("qmc play process CPU:   ", summarize(ours), " s");
    line("ffmpeg -c copy CPU:     ", summarize(theirs), " s");
    line("ratio qmc / ffmpeg:     ", summarize(ratio), "");
    if (b.rate == 1) {
        line("qmc share of a core:    ", summarize(oursShare), " %");
        line("ffmpeg share of a core: ", summarize(theirShare), " %");
    }
    return 0;
}
