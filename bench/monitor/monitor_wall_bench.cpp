// The all-cameras wall at 18 cells, against the stand-in platform server
// (one kindergarten, pages of 18 cameras) and the stand-in QBMP server.
//   BM_NextPage: time from the pager's page change until every cell of the
//   new page shows its first picture (the facade reports video, state 7).
//   BM_MemoryAfterSwitches: memory over many page switches, read after 20
//   warm-up switches and after 100, 200 and 300 more. Each reading follows
//   the same settle: the wall hidden, the facade's deletion delay passed (so
//   stopped players are gone), the stand-in server's request record cleared
//   and malloc_trim(0) run. Two figures per reading:
//     live_heap_MB: bytes the program holds from malloc (glibc mallinfo2,
//       uordblks + hblkhd). This is the leak figure: expect it flat, within
//       a fraction of a MB, from the first reading to the last.
//     rss_trimmed_MB: resident memory after the trim. It also counts freed
//       memory glibc's arenas keep after the peak of 18 decoding players,
//       which depends on load: expect it to grow over the first 100 to 200
//       switches and then level off, not to climb steadily.
#include "kmonitorallframe.h"
#include "kmonitorvediosframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kfun.h"
#include "kshared/ksharedinit.h"
#include "kshared/kvideocellframe.h"
#include "platformserver.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace KMODMONITOR;
using vktest::PlatformServer;

namespace {

constexpr int kCells = 18;
// The facade destroys a stopped player this long after it stopped, and
// checks once a second.
constexpr int kDeletionWaitMs = 30000 + 2500;

const std::string &Clip()
{
    static std::string path;
    if (path.empty()) {
        path = QDir::tempPath().toStdString() + "/monitor_wall_bench.h264";
        const std::string cmd = std::string(FFMPEG_PROGRAM)
                                + " -v error -y -f lavfi -i testsrc=size=640x360:rate=25"
                                  " -frames:v 100 -c:v libx264 -profile:v baseline -g 25"
                                  " -keyint_min 25 -sc_threshold 0 -bf 0 -pix_fmt yuv420p"
                                  " -bsf:v h264_mp4toannexb -f h264 "
                                + path;
        if (std::system(cmd.c_str()) != 0)
            path.clear();
    }
    return path;
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : 0;
}

// Bytes in use from malloc: small blocks in the arenas and large mapped ones.
double liveHeapMb()
{
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The stand-in QBMP server runs as its own process, so the memory figures
// are the client's alone (the in-process server keeps every session it
// served).
struct QbmpStandin
{
    QProcess process;
    quint16 port = 0;

    bool start()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        probe.close();
        process.start(QStringLiteral(QBMP_STANDIN_PROGRAM),
                      {QStringLiteral("--file"), QString::fromStdString(Clip()),
                       QStringLiteral("--port"), QString::number(port)});
        return process.waitForStarted(5000) && process.waitForReadyRead(5000);
    }
    void stop()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    std::string address(const std::string &stream) const
    {
        return "qbmp://127.0.0.1:" + std::to_string(port) + "/live/" + stream + "?token=bench";
    }
};

// One wall in a window with its servers.
struct Wall
{
    QbmpStandin stream;
    PlatformServer server;
    std::unique_ptr<QWidget> host;
    KMonitorAllFrame *page = nullptr;
    int nextPage = 2;

    bool start()
    {
        if (Clip().empty() || !stream.start() || !server.start())
            return false;
        KSHARED::SetServerAddr(server.address());
        server.setReply("/index/findCityByProvince", PlatformServer::Reply::envelope(0, "[]"));
        server.setReply("/education/getAllKindergartens",
                        PlatformServer::Reply::envelope(
                            0, "[{\"kindergartenId\":1000000,\"kindergartenName\":\"Sunny\"}]"));
        server.setHandler("/video/listV2", [this](const PlatformServer::Request &r) {
            const int pageNum = r.formValue("pageNum").toInt();
            QByteArray list;
            for (int i = 1; i <= kCells; ++i) {
                const std::string url = stream.address("p" + std::to_string(pageNum) + "c"
                                                       + std::to_string(i));
                list += QStringLiteral("%1{\"kindergartenId\":1000000,\"kindergartenName\":"
                                       "\"Sunny\",\"channelNo\":1,\"channelName\":\"cam %2\","
                                       "\"rtmpType\":2,\"videoUrl\":\"%3\"}")
                            .arg(i > 1 ? QStringLiteral(",") : QString(), QString::number(i),
                                 QString::fromStdString(url))
                            .toUtf8();
            }
            return PlatformServer::Reply::envelope(
                0, QStringLiteral("{\"total\":18000,\"pageNum\":%1,\"pages\":1000,\"list\":[")
                           .arg(pageNum)
                           .toUtf8()
                       + list + "]}");
        });

        host.reset(new QWidget);
        auto *layout = new QVBoxLayout(host.get());
        page = new KMonitorAllFrame(host.get());
        layout->addWidget(page);
        page->hide();
        page->enterFrame();
        if (!pumpUntil([this] { return page->gartenCombo()->count() == 1; }, 5000))
            return false;
        page->splitCombo()->setCurrentText(QStringLiteral("18"));
        host->setGeometry(0, 0, 1500, 900);
        host->show();
        page->show();
        return allShowing(20000);
    }

    bool allShowing(int timeoutMs)
    {
        return pumpUntil(
            [this] {
                const auto cells = page->videosFrame()->videoFrames();
                if (cells.size() != kCells)
                    return false;
                for (auto *cell : cells)
                    if (cell->videoFrame()->currentDataState() != 7)
                        return false;
                return true;
            },
            timeoutMs);
    }

    bool switchPage(int timeoutMs = 20000)
    {
        emit page->videosFrame()->signalPageChanged(nextPage++);
        return allShowing(timeoutMs);
    }

    void stop()
    {
        host.reset();
        stream.stop();
    }
};

void BM_NextPage(benchmark::State &state)
{
    Wall wall;
    if (!wall.start()) {
        state.SkipWithError("wall did not start");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!wall.switchPage()) {
            state.SkipWithError("a cell showed no picture");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    wall.stop();
}
BENCHMARK(BM_NextPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MemoryAfterSwitches(benchmark::State &state)
{
    constexpr int kWarmUp = 20;
    constexpr int kStep = 100;
    constexpr int kSteps = 3;
    for (auto _ : state) {
        Wall wall;
        if (!wall.start()) {
            state.SkipWithError("wall did not start");
            return;
        }
        auto switches = [&wall, &state](int n) {
            for (int i = 0; i < n; ++i) {
                if (!wall.switchPage()) {
                    state.SkipWithError("a cell showed no picture");
                    return false;
                }
            }
            return true;
        };
        // Hidden past the deletion delay, then measured, then shown again.
        // `key` names the counters (numbered so the columns stand in order),
        // `when` the printed line.
        auto reading = [&wall](const std::string &key, const std::string &when, benchmark::State &st) {
            wall.page->hide();
            QElapsedTimer t;
            t.start();
            pumpUntil([&t] { return t.elapsed() > kDeletionWaitMs; }, kDeletionWaitMs + 1000);
            // The in-process stand-in keeps every request it served; that is
            // the server's memory, not the wall's.
            wall.server.clearRequests();
            malloc_trim(0);
            const double heap = liveHeapMb();
            const double rss = residentMb();
            st.counters["live_heap_MB_" + key] = heap;
            st.counters["rss_trimmed_MB_" + key] = rss;
            std::fprintf(stderr, "after %-25s live heap %7.2f MB, resident after malloc_trim %7.2f MB\n",
                         (when + ":").c_str(), heap, rss);
            wall.page->show();
            return wall.allShowing(20000);
        };
        if (!switches(kWarmUp) || !reading("0_warmup20", "20 warm-up switches", state))
            return;
        const double heapStart = state.counters["live_heap_MB_0_warmup20"];
        const double rssStart = state.counters["rss_trimmed_MB_0_warmup20"];
        std::string last;
        for (int step = 1; step <= kSteps; ++step) {
            const std::string more = std::to_string(step * kStep);
            last = std::to_string(step) + "_plus" + more;
            if (!switches(kStep) || !reading(last, more + " more switches", state))
                return;
        }
        state.counters["live_heap_growth_MB"] = state.counters["live_heap_MB_" + last] - heapStart;
        state.counters["rss_trimmed_growth_MB"] = state.counters["rss_trimmed_MB_" + last] - rssStart;
        wall.stop();
    }
}
BENCHMARK(BM_MemoryAfterSwitches)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    KSHARED::KSingleton<KSHARED::KSharedInit>::_instance().moduleInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
