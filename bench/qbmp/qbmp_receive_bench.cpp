// Receive rate of one QBMP connection from the stand-in server on loopback,
// beside a plain TCP receive of the same bytes in the same run; the ratio is
// printed at the end. Also the process CPU share of one 2 Mbit/s stream.
// Every wait is bounded: a step that does not complete in time ends the run
// with an error that says what was counted, and a watchdog ends the whole
// process if it outlives its limit.
#include "qbmpserver/standin_server.h"
#include "qbmp_sdk/qbmp_sdk.h"
#include "vkos/vkos.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
constexpr int kStepLimitMs = 30000;        // one batch of 1000 frames, a connect, a handshake
constexpr int kProcessLimitS = 300;        // the whole bench
std::atomic<uint64_t> g_bytes{0}, g_frames{0};
std::atomic<uint64_t> g_sent{0}; // frames handed to the stand-in server in this process
std::atomic<bool> g_failed{false};
double g_qbmp_rate = 0, g_tcp_rate = 0;

void fail(benchmark::State& state, const std::string& what)
{
    g_failed = true;
    const std::string text = what + " (frames sent " + std::to_string(g_sent.load()) + ", received "
                             + std::to_string(g_frames.load()) + ")";
    std::fprintf(stderr, "qbmp_receive_bench: %s\n", text.c_str());
    state.SkipWithError(text.c_str());
}

// Waits until the callback counted `target` frames; false after limit_ms.
bool waitFrames(uint64_t target, int limit_ms)
{
    const int64_t end = vkos::monotonicMs() + limit_ms;
    while (g_frames.load() < target) {
        if (vkos::monotonicMs() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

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
    QBMP_HANDLE h = server.start() ? QBMP_Connect(1, server.address().c_str(), nullptr) : nullptr;
    if (!h) {
        fail(state, "no connection to the stand-in server");
        QBMP_UnInit();
        return;
    }
    QBMP_RegisteCallback(h, nullptr, nullptr, onData);
    auto s = server.waitForSession(kStepLimitMs);
    if (!s || !s->waitForHandshake(kStepLimitMs)) {
        fail(state, "no handshake within the limit");
        QBMP_Close(h);
        QBMP_UnInit();
        return;
    }
    std::vector<uint8_t> f(kFrame, 1);
    const QbmpStreamMeta m = meta();
    uint64_t frames = 0;
    for (auto _ : state) {
        const uint64_t target = g_frames + 1000;
        bool sent = true;
        for (int i = 0; i < 1000 && sent; ++i) {
            sent = s->sendFrame(i % 25 ? 2 : 1, f.data(), f.size(), i, m);
            g_sent += sent;
        }
        if (!sent) {
            fail(state, "the stand-in server could not send a frame");
            break;
        }
        if (!waitFrames(target, kStepLimitMs)) {
            fail(state, "1000 frames not received within " + std::to_string(kStepLimitMs) + " ms");
            break;
        }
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
    int c = l >= 0 ? vkos::tcpConnect("127.0.0.1", port, kStepLimitMs, &err) : -1;
    int a = c >= 0 ? vkos::tcpAccept(l, kStepLimitMs) : -1;
    std::vector<uint8_t> w(kWire, 1), b(1 << 20);
    uint64_t frames = 0;
    if (a < 0)
        state.SkipWithError("no loopback TCP connection");
    for (auto _ : state) {
        uint64_t got = 0;
        std::thread rd([&] {
            const int64_t end = vkos::monotonicMs() + kStepLimitMs;
            while (got < 1000 * kWire) {
                const int left = int(end - vkos::monotonicMs());
                if (left <= 0 || vkos::waitSocket(c, vkos::kReadable, left) <= 0)
                    break;
                const ssize_t k = vkos::recvSome(c, b.data(), b.size());
                if (k <= 0)
                    break;
                got += static_cast<uint64_t>(k);
            }
        });
        bool sent = true;
        for (int i = 0; i < 1000 && sent; ++i)
            sent = vkos::sendAll(a, w.data(), w.size(), kStepLimitMs);
        rd.join();
        if (!sent || got != 1000 * kWire) {
            g_failed = true;
            const std::string text = "plain TCP: " + std::to_string(got) + " of " + std::to_string(1000 * kWire)
                                     + " bytes received within the limit";
            std::fprintf(stderr, "qbmp_receive_bench: %s\n", text.c_str());
            state.SkipWithError(text.c_str());
            break;
        }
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

// CPU seconds of the threads with the given name (the library's workers),
// from the scheduler's run time in nanoseconds: the tick counts of
// /proc/.../stat step by 10 ms, more than a light stream's worker uses.
double threadCpuSeconds(const char* name)
{
    double total = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name)
            continue;
        std::ifstream sched(e.path() / "schedstat");
        unsigned long long run_ns = 0;
        if (sched >> run_ns)
            total += double(run_ns) / 1e9;
    }
    return total;
}

// One 2 Mbit/s stream (25 frames of 10000 bytes a second) for 4 s.
void streamCpu()
{
    QBMP_Init(0x10000);
    qbmptest::StandinServer server;
    QBMP_HANDLE h = server.start() ? QBMP_Connect(1, server.address().c_str(), nullptr) : nullptr;
    if (!h) {
        g_failed = true;
        std::fprintf(stderr, "qbmp_receive_bench: 2 Mbit/s stream: no connection to the stand-in server\n");
        QBMP_UnInit();
        return;
    }
    QBMP_RegisteCallback(h, nullptr, nullptr, onData);
    auto s = server.waitForSession(kStepLimitMs);
    if (!s || !s->waitForHandshake(kStepLimitMs)) {
        g_failed = true;
        std::fprintf(stderr, "qbmp_receive_bench: 2 Mbit/s stream: no handshake within the limit\n");
        QBMP_Close(h);
        QBMP_UnInit();
        return;
    }
    const uint64_t first = g_frames.load();
    int sent = 0;
    std::vector<uint8_t> f(10000, 1);
    const QbmpStreamMeta m = meta();
    const double c0 = cpuSeconds();
    const double k0 = threadCpuSeconds("qbmp-worker");
    const int64_t w0 = vkos::monotonicMs();
    int64_t next = w0;
    for (int i = 0; i < 100; ++i) {
        const bool ok = s->sendFrame(i % 25 ? 2 : 1, f.data(), f.size(), uint64_t(i) * 40, m);
        sent += ok;
        g_sent += ok;
        next += 40;
        vkos::sleepMs(int(next - vkos::monotonicMs()));
    }
    const double cpu = cpuSeconds() - c0;
    const double worker = threadCpuSeconds("qbmp-worker") - k0;
    const double wall = double(vkos::monotonicMs() - w0) / 1000.0;
    const bool all = waitFrames(first + 100, kStepLimitMs);
    const uint64_t got = g_frames.load() - first;
    std::printf("2 Mbit/s stream: %d of 100 frames sent, %llu received\n", sent, (unsigned long long)got);
    if (sent != 100 || !all) {
        g_failed = true;
        std::fprintf(stderr, "qbmp_receive_bench: 2 Mbit/s stream: frames missing (%d sent, %llu received)\n", sent,
                     (unsigned long long)got);
    }
    std::printf("2 Mbit/s stream: the connection's worker thread used %.2f%% of a core\n", 100.0 * worker / wall);
    std::printf("2 Mbit/s stream: %.2f%% of a core for the whole process (client, stand-in server, pacing)\n",
                100.0 * cpu / wall);
    QBMP_Close(h);
    QBMP_UnInit();
}

} // namespace

int main(int argc, char** argv)
{
    // Last resort: whatever hangs, the bench ends within its limit and says
    // how far it got.
    std::thread([] {
        const int64_t end = vkos::monotonicMs() + int64_t(kProcessLimitS) * 1000;
        while (vkos::monotonicMs() < end)
            vkos::sleepMs(500);
        std::fprintf(stderr, "qbmp_receive_bench: not done within %d s (frames sent %llu, received %llu)\n",
                     kProcessLimitS, (unsigned long long)g_sent.load(), (unsigned long long)g_frames.load());
        std::fflush(stdout);
        std::_Exit(3);
    }).detach();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_tcp_rate > 0)
        std::printf("qbmp / plain TCP receive: %.2f\n", g_qbmp_rate / g_tcp_rate);
    streamCpu();
    std::printf("qbmp: %llu frames sent by the stand-in server, %llu received\n",
                (unsigned long long)g_sent.load(), (unsigned long long)g_frames.load());
    if (g_failed)
        std::fprintf(stderr, "qbmp_receive_bench: FAILED, the figures above are not valid\n");
    return g_failed ? 1 : 0;
}
