// Time from miravant_player_connect to the first picture the player shows
// in a window, with the stand-in QBMP server on loopback. Two ways to join,
// the two sides of the comparison:
//   key:  the server starts every client at a key frame;
//   live: the client joins a running source anywhere between key frames and
//         waits for the next one (what a camera does).
// Reported beside the key-frame interval of the clip (25 pictures at 25 per
// second: 1 s). The picture counts as shown once the facade has a decoded
// picture for the window it renders into and a snapshot of it is written
// (checked to be a whole picture of the clip's size).
//
// Each run does `connects` connects of each way, the two ways taking turns
// (which goes first switches every run). Each connect waits for a random
// place in the live source's key-frame cycle (back to back they would all
// fall just after a key frame); the places of run r are drawn from seed + r,
// the seed is printed, and a given seed repeats the places. Every connect is
// bounded, and a watchdog ends the process if it outlives its limit.
//   live_start_bench [runs] [connects per run] [seed]   (7, 10, from the clock)
#include "livestream.h"

#include <miravant_player_sdk/miravant_player_sdk.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kConnectLimitS = 10;
constexpr int kWidth = 1280, kHeight = 720;

std::atomic<int> g_videoPlayer{0};

void Callback(int player, int type, int code, const char *)
{
    if (type == 0 && code == 7)
        g_videoPlayer = player;
}

std::string Clip()
{
    const std::string path = QDir::tempPath().toStdString() + "/live_start_bench.h264";
    const std::string cmd = std::string("timeout -k 5 300 ") + FFMPEG_PROGRAM
                            + " -v error -y -f lavfi -i testsrc=size=1280x720:rate=25"
                              " -frames:v 250 -c:v libx264 -profile:v main -g 25"
                              " -keyint_min 25 -sc_threshold 0 -bf 0 -pix_fmt yuv420p"
                              " -bsf:v h264_mp4toannexb -f h264 "
                            + path;
    return std::system(cmd.c_str()) == 0 ? path : std::string();
}

// Seconds from connect to the first picture shown, or -1 (with what was
// missing in *error).
double ConnectOnce(const std::string &address, QWidget &window, std::string *error)
{
    g_videoPlayer = 0;
    const std::string shot = QDir::tempPath().toStdString() + "/live_start_bench.bmp";
    QFile::remove(QString::fromStdString(shot));
    const auto t0 = std::chrono::steady_clock::now();
    const int id = miravant_player_connect(address.c_str(), 1, 1);
    bool shown = false;
    const auto limit = t0 + std::chrono::seconds(kConnectLimitS);
    while (!shown && std::chrono::steady_clock::now() < limit) {
        if (g_videoPlayer == id) {
            const QPoint p = window.mapToGlobal(QPoint(0, 0));
            miravant_player_show(id, reinterpret_cast<void *>(window.winId()), p.x(), p.y(),
                                 p.x() + window.width(), p.y() + window.height());
            shown = miravant_player_snapshot(id, MIRAVANT_SNAPSHOT_BMP, shot.c_str()) == 0;
        }
        if (!shown) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    miravant_player_hide(id);
    miravant_player_disconnect(id);
    if (!shown) {
        *error = "no picture within " + std::to_string(kConnectLimitS) + " s";
        return -1;
    }
    // The work done: a decoded picture of the clip, not an empty frame.
    const QImage picture(QString::fromStdString(shot));
    if (picture.width() != kWidth || picture.height() != kHeight) {
        *error = "the snapshot is not a " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " picture ("
                 + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + ")";
        return -1;
    }
    return seconds;
}

struct Summary {
    double median, low, high;
};

Summary Summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

std::string LoadAverage()
{
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const int connects = argc > 2 ? std::atoi(argv[2]) : 10;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                   : static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch()
                                                           / std::chrono::microseconds(1));
    if (runs < 5 || connects < 1) {
        std::fprintf(stderr, "usage: live_start_bench [runs >= 5] [connects per run] [seed]\n");
        return 2;
    }
    // Last resort: whatever hangs, the bench ends within its limit.
    const int limitS = runs * connects * 2 * (kConnectLimitS + 2) + 120;
    std::thread([limitS] {
        std::this_thread::sleep_for(std::chrono::seconds(limitS));
        std::fprintf(stderr, "live_start_bench: not done within %d s\n", limitS);
        std::fflush(stdout);
        std::_Exit(3);
    }).detach();

    miravant_player_log_config(QDir::tempPath().toUtf8().constData(), 0);
    miravant_player_init();
    miravant_player_register_callback(&Callback);
    const std::string clip = Clip();
    LiveStream key, live;
    live.setLiveJoin(true);
    if (clip.empty() || !key.start(clip, kWidth, kHeight, 25.0) || !live.start(clip, kWidth, kHeight, 25.0)) {
        std::fprintf(stderr, "live_start_bench: no clip or no server\n");
        return 1;
    }
    QWidget window;
    window.resize(640, 360);
    window.show();
    QApplication::processEvents();
    const double interval = key.keyInterval() / 25.0;
    std::printf("seed %u (run r uses seed + r); key-frame interval %.2f s; %d connects per way per run\n", seed,
                interval, connects);
    std::printf("load average before: %s\n", LoadAverage().c_str());

    // [0] key, [1] live: the median of each run, and every connect.
    std::vector<double> runMedian[2], all[2];
    int failures = 0;
    for (int r = 1; r <= runs && !failures; ++r) {
        std::mt19937 random(seed + static_cast<unsigned>(r));
        std::uniform_int_distribution<int> phase(0, static_cast<int>(interval * 1000) - 1);
        std::vector<double> times[2];
        // Turns alternate within the run too: key, live, key, live … in odd
        // runs, live first in even ones.
        for (int c = 0; c < 2 * connects && !failures; ++c) {
            const int way = (c + (r % 2 ? 0 : 1)) % 2;
            // Waits for the drawn place in the live source's key-frame cycle,
            // so the seed decides where each join falls.
            const auto cycle = std::chrono::milliseconds(static_cast<int>(interval * 1000));
            const auto into = (std::chrono::steady_clock::now() - live.epoch()) % cycle;
            auto wait = std::chrono::milliseconds(phase(random)) - into;
            if (wait < wait.zero())
                wait += cycle;
            std::this_thread::sleep_for(wait);
            std::string error;
            const double s = ConnectOnce(way ? live.address() : key.address(), window, &error);
            if (s < 0) {
                std::fprintf(stderr, "live_start_bench: run %d (seed %u), %s join: %s\n", r,
                             seed + static_cast<unsigned>(r), way ? "live" : "key", error.c_str());
                ++failures;
                break;
            }
            times[way].push_back(s);
            all[way].push_back(s);
        }
        if (failures)
            break;
        const Summary k = Summarize(times[0]), l = Summarize(times[1]);
        runMedian[0].push_back(k.median);
        runMedian[1].push_back(l.median);
        std::printf("run %d (seed %u, %s first): key join median %.0f ms (%.0f .. %.0f), live join median %.0f ms "
                    "(%.0f .. %.0f), %zu + %zu pictures shown\n",
                    r, seed + static_cast<unsigned>(r), r % 2 ? "key" : "live", 1000 * k.median, 1000 * k.low,
                    1000 * k.high, 1000 * l.median, 1000 * l.low, 1000 * l.high, times[0].size(), times[1].size());
    }
    key.stop();
    live.stop();
    miravant_player_release();
    std::printf("load average after: %s\n", LoadAverage().c_str());
    if (failures) {
        std::fprintf(stderr, "live_start_bench: FAILED, no figures\n");
        return 1;
    }
    const auto line = [interval](const char *what, const std::vector<double> &medians, const std::vector<double> &every) {
        const Summary m = Summarize(medians), e = Summarize(every);
        std::printf("%s median of the run medians %.0f ms (range %.0f .. %.0f) = %.2f key intervals; "
                    "worst connect %.0f ms = %.2f key intervals\n",
                    what, 1000 * m.median, 1000 * m.low, 1000 * m.high, m.median / interval, 1000 * e.high,
                    e.high / interval);
    };
    line("key join: ", runMedian[0], all[0]);
    line("live join:", runMedian[1], all[1]);
    return 0;
}
