// The all-cameras wall at 18 cells, against the stand-in platform server
// (one kindergarten, pages of 18 cameras) and the stand-in QBMP server.
//   BM_NextPage: time from the pager's page change until every cell of the
//   new page shows its first picture (the facade reports video, state 7).
//   BM_MemoryAfterSwitches: resident memory after the first switch and after
//   100 switches, both read after the facade's deletion delay has passed
//   with the wall hidden, so stopped players are gone.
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
#include <cstdlib>
#include <memory>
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
    for (auto _ : state) {
        Wall wall;
        if (!wall.start() || !wall.switchPage()) {
            state.SkipWithError("wall did not start");
            return;
        }
        auto settle = [&wall] {
            wall.page->hide();
            QElapsedTimer t;
            t.start();
            pumpUntil([&t] { return t.elapsed() > kDeletionWaitMs; }, kDeletionWaitMs + 1000);
            const double mb = residentMb();
            wall.page->show();
            wall.allShowing(20000);
            return mb;
        };
        const double first = settle();
        for (int i = 1; i < 100; ++i) {
            if (!wall.switchPage()) {
                state.SkipWithError("a cell showed no picture");
                return;
            }
        }
        const double after = settle();
        state.counters["rss_after_first_MB"] = first;
        state.counters["rss_after_100_MB"] = after;
        state.counters["growth_MB"] = after - first;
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
