// Time from miravant_player_connect to the first picture the player shows
// in a window, with the stand-in QBMP server on loopback. Two ways to join:
//   key:  the server starts every client at a key frame;
//   live: the client joins a running source anywhere between key frames and
//         waits for the next one (what a camera does).
// Reported beside the key-frame interval of the clip (25 pictures at 25 per
// second: 1 s). The picture counts as shown once the facade has a decoded
// picture for the window it renders into (snapshot possible).
#include "livestream.h"

#include <benchmark/benchmark.h>
#include <miravant_player_sdk/miravant_player_sdk.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_videoPlayer{0};

void Callback(int player, int type, int code, const char *)
{
    if (type == 0 && code == 7)
        g_videoPlayer = player;
}

const std::string &Clip()
{
    static std::string path;
    if (path.empty()) {
        path = QDir::tempPath().toStdString() + "/live_start_bench.h264";
        const std::string cmd = std::string(FFMPEG_PROGRAM)
                                + " -v error -y -f lavfi -i testsrc=size=1280x720:rate=25"
                                  " -frames:v 250 -c:v libx264 -profile:v main -g 25"
                                  " -keyint_min 25 -sc_threshold 0 -bf 0 -pix_fmt yuv420p"
                                  " -bsf:v h264_mp4toannexb -f h264 "
                                + path;
        if (std::system(cmd.c_str()) != 0)
            path.clear();
    }
    return path;
}

void BM_ConnectToFirstPicture(benchmark::State &state)
{
    const bool live = state.range(0) != 0;
    LiveStream stream;
    stream.setLiveJoin(live);
    if (Clip().empty() || !stream.start(Clip(), 1280, 720, 25.0)) {
        state.SkipWithError("no clip or no server");
        return;
    }
    QWidget window;
    window.resize(640, 360);
    window.show();
    QApplication::processEvents();
    const std::string address = stream.address();
    const double interval = stream.keyInterval() / 25.0;
    double worst = 0;
    // Connects at random places of the source's key-frame cycle (the wait
    // is not timed); back to back they would all fall just after a key frame.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(interval * 1000));
    for (auto _ : state) {
        state.PauseTiming();
        if (live)
            std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        state.ResumeTiming();
        g_videoPlayer = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const int id = miravant_player_connect(address.c_str(), 1, 1);
        bool shown = false;
        const auto limit = t0 + std::chrono::seconds(10);
        while (!shown && std::chrono::steady_clock::now() < limit) {
            if (g_videoPlayer == id) {
                const QPoint p = window.mapToGlobal(QPoint(0, 0));
                miravant_player_show(id, reinterpret_cast<void *>(window.winId()), p.x(), p.y(),
                                     p.x() + window.width(), p.y() + window.height());
                const std::string shot = QDir::tempPath().toStdString() + "/live_start_bench.bmp";
                shown = miravant_player_snapshot(id, MIRAVANT_SNAPSHOT_BMP, shot.c_str()) == 0;
            }
            if (!shown) {
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        miravant_player_hide(id);
        miravant_player_disconnect(id);
        if (!shown) {
            state.SkipWithError("no picture within 10 s");
            break;
        }
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["key_interval_s"] = interval;
    state.counters["worst_s"] = worst;
    state.counters["worst_in_intervals"] = interval > 0 ? worst / interval : 0;
    stream.stop();
}

BENCHMARK(BM_ConnectToFirstPicture)
    ->ArgName("live_join")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    miravant_player_log_config(QDir::tempPath().toUtf8().constData(), 0);
    miravant_player_init();
    miravant_player_register_callback(&Callback);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    miravant_player_release();
    return 0;
}
