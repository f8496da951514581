// Receive rate of one QBMP connection from the stand-in server on loopback,
// beside a plain TCP receive of the same bytes in the same run; the ratio is
// printed at the end. Also the process CPU share of one 2 Mbit/s stream.
#include "qbmpserver/standin_server.h"
#include "qbmp_sdk/qbmp_sdk.h"
#include "vkos/vkos.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kFrame = 100000;
constexpr size_t kWire = kFrame + 6 + 38; // message header + Qav key/P header upper bound
std::atomic<uint64_t> g_bytes{0}, g_frames{0};
double g_qbmp_rate = 0, g_tcp_rate = 0;

void onData(QBMP_HANDLE, int, const void*, int len, uint32_t, uint32_t, int, const QbmpStreamMeta*, void*)
{
    g_bytes += static_cast<uint64_t>(len);
    ++g_frames;
}

QbmpStreamMeta meta()
{
    QbmpStreamMeta m{};
    m.video_codec = 1;
    m.width = 640;
    m.height = 360;
    m.fps = 25;
    return m;
}

void BM_QbmpReceive(benchmark::State& state)
{
    QBMP_Init(0x10000);
    QBMP_EnableLog(nullptr, 0, 2, nullptr);
    qbmptest::StandinServer server;
    server.start();
    QBMP_HANDLE h = QBMP_Connect(1, server.address().c_str(), nullptr);
    QBMP_RegisteCallback(h, nullptr, nullptr, onData);
    auto s = server.waitForSession(5000);
    s->waitForHandshake(5000);
    std::vector<uint8_t> f(kFrame, 1);
    const QbmpStreamMeta m = meta();
    uint64_t frames = 0;
    for (auto _ : state) {
        const uint64_t target = g_frames + 1000;
        for (int i = 0; i < 1000; ++i)
            s->sendFrame(i % 25 ? 2 : 1, f.data(), f.size(), i, m);
        while (g_frames < target)
            std::this_thread::yield();
        frames += 1000;
    }
    state.SetBytesProcessed(static_cast<int64_t>(frames * kFrame));
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    QBMP_Close(h);
    QBMP_UnInit();
}

void BM_PlainTcpReceive(benchmark::State& state)
{
    uint16_t port = 0;
    int l = vkos::tcpListenLoopback(0, &port);
    int err = 0;
    int c = vkos::tcpConnect("127.0.0.1", port, 2000, &err);
    int a = vkos::tcpAccept(l, 2000);
    std::vector<uint8_t> w(kWire, 1), b(1 << 20);
    uint64_t frames = 0;
    for (auto _ : state) {
        std::thread rd([&] {
            uint64_t got = 0;
            while (got < 1000 * kWire) {
                const ssize_t k = vkos::recvSome(c, b.data(), b.size());
                if (k <= 0)
                    break;
                got += static_cast<uint64_t>(k);
            }
        });
        for (int i = 0; i < 1000; ++i)
            vkos::sendAll(a, w.data(), w.size());
        rd.join();
        frames += 1000;
    }
    state.SetBytesProcessed(static_cast<int64_t>(frames * kFrame));
    vkos::closeSocket(c);
    vkos::closeSocket(a);
    vkos::closeSocket(l);
}

BENCHMARK(BM_QbmpReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end())
                continue;
            if (r.benchmark_name().find("Qbmp") != std::string::npos)
                g_qbmp_rate = it->second;
            else
                g_tcp_rate = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double cpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the threads with the given name (the library's workers).
double threadCpuSeconds(const char* name)
{
    double total = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        unsigned long long ut = 0, st = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                ut = std::stoull(field);
            if (i == 15)
                st = std::stoull(field);
        }
        total += double(ut + st) / double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// One 2 Mbit/s stream (25 frames of 10000 bytes a second) for 4 s.
void streamCpu()
{
    QBMP_Init(0x10000);
    qbmptest::StandinServer server;
    server.start();
    QBMP_HANDLE h = QBMP_Connect(1, server.address().c_str(), nullptr);
    QBMP_RegisteCallback(h, nullptr, nullptr, onData);
    auto s = server.waitForSession(5000);
    s->waitForHandshake(5000);
    std::vector<uint8_t> f(10000, 1);
    const QbmpStreamMeta m = meta();
    const double c0 = cpuSeconds();
    const double k0 = threadCpuSeconds("qbmp-worker");
    const int64_t w0 = vkos::monotonicMs();
    int64_t next = w0;
    for (int i = 0; i < 100; ++i) {
        s->sendFrame(i % 25 ? 2 : 1, f.data(), f.size(), uint64_t(i) * 40, m);
        next += 40;
        vkos::sleepMs(int(next - vkos::monotonicMs()));
    }
    const double cpu = cpuSeconds() - c0;
    const double worker = threadCpuSeconds("qbmp-worker") - k0;
    const double wall = double(vkos::monotonicMs() - w0) / 1000.0;
    std::printf("2 Mbit/s stream: the connection's worker thread used %.2f%% of a core\n", 100.0 * worker / wall);
    std::printf("2 Mbit/s stream: %.2f%% of a core for the whole process (client, stand-in server, pacing)\n",
                100.0 * cpu / wall);
    QBMP_Close(h);
    QBMP_UnInit();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_tcp_rate > 0)
        std::printf("qbmp / plain TCP receive: %.2f\n", g_qbmp_rate / g_tcp_rate);
    streamCpu();
    return 0;
}
