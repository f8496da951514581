// Receive rate of one QBMP connection from the stand-in server on loopback,
// beside a plain TCP receive of the same bytes, both in this process: the
// sender is the calling thread on both sides (the stand-in server's session
// or a plain socket), the receiver a thread of its own (the connection's
// worker, or a reader thread). A batch is 1000 frames of 100 kB; each run
// times one batch of each side, the sides taking turns (which goes first
// switches every run), and checks that every frame and byte arrived. The
// figures are the median and range over the runs: wall-clock rate, the
// receiving thread's processor time per batch, and the ratio per run.
// Also the processor share of one 2 Mbit/s stream, as often.
// Every wait is bounded: a step that does not complete in time ends the run
// with an error that says what was counted, and a watchdog ends the whole
// process if it outlives its limit.
//   qbmp_receive_bench [runs]   (7 by default, at least 5)
#include "qbmpserver/standin_server.h"
#include "qbmp_sdk/qbmp_sdk.h"
#include "vkos/vkos.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFrame = 100000;
constexpr size_t kWire = kFrame + 6 + 38; // message header + Qav key/P header upper bound
constexpr int kBatch = 1000;
constexpr int kStepLimitMs = 30000; // one batch, a connect, a handshake
std::atomic<uint64_t> g_bytes{0}, g_frames{0};
std::atomic<uint64_t> g_sent{0}; // frames handed to the stand-in server in this process
// The waiting thread sleeps until the callback reaches the frame count it
// waits for: a thread spinning beside the receiver would take a core from it.
std::atomic<uint64_t> g_target{0};
std::mutex g_mutex;
std::condition_variable g_reached;

void onData(QBMP_HANDLE, int, const void*, int len, uint32_t, uint32_t, int, const QbmpStreamMeta*, void*)
{
    g_bytes += static_cast<uint64_t>(len);
    if (++g_frames >= g_target.load()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_reached.notify_all();
    }
}

// Call before the frames are sent: the frame count to wait for.
void expectFrames(uint64_t target)
{
    g_target = target;
}

// Waits until the callback counted the expected frames; false after limit_ms.
bool waitFrames(int limit_ms)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_reached.wait_for(lock, std::chrono::milliseconds(limit_ms),
                              [] { return g_frames.load() >= g_target.load(); });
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

double cpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the threads with the given name, from the scheduler's run
// time in nanoseconds: the tick counts of /proc/.../stat step by 10 ms, more
// than a light stream's worker uses.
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

struct Batch {
    double seconds = 0; // wall clock, first send to last byte received
    double receiverCpu = 0;
};

// One QBMP connection to the stand-in server.
class QbmpSide {
public:
    bool open(std::string* error)
    {
        QBMP_Init(0x10000);
        QBMP_EnableLog(nullptr, 0, 2, nullptr);
        m_h = m_server.start() ? QBMP_Connect(1, m_server.address().c_str(), nullptr) : nullptr;
        if (!m_h) {
            *error = "no connection to the stand-in server";
            return false;
        }
        QBMP_RegisteCallback(m_h, nullptr, nullptr, onData);
        m_s = m_server.waitForSession(kStepLimitMs);
        if (!m_s || !m_s->waitForHandshake(kStepLimitMs)) {
            *error = "no handshake within the limit";
            return false;
        }
        return true;
    }
    void close()
    {
        if (m_h)
            QBMP_Close(m_h);
        m_h = nullptr;
        m_s.reset();
        QBMP_UnInit();
    }
    bool batch(Batch* out, std::string* error)
    {
        const uint64_t frames0 = g_frames, bytes0 = g_bytes;
        expectFrames(frames0 + kBatch);
        const double cpu0 = threadCpuSeconds("qbmp-worker");
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (!m_s->sendFrame(i % 25 ? 2 : 1, m_frame.data(), m_frame.size(), uint64_t(i), m_meta)) {
                *error = "the stand-in server could not send frame " + std::to_string(i);
                return false;
            }
            ++g_sent;
        }
        const bool all = waitFrames(kStepLimitMs);
        out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out->receiverCpu = threadCpuSeconds("qbmp-worker") - cpu0;
        const uint64_t frames = g_frames - frames0, bytes = g_bytes - bytes0;
        if (!all || bytes != uint64_t(kBatch) * kFrame) {
            *error = "qbmp: " + std::to_string(frames) + " of " + std::to_string(kBatch) + " frames, " +
                     std::to_string(bytes) + " of " + std::to_string(uint64_t(kBatch) * kFrame) +
                     " bytes received within " + std::to_string(kStepLimitMs) + " ms";
            return false;
        }
        return true;
    }

private:
    qbmptest::StandinServer m_server;
    QBMP_HANDLE m_h = nullptr;
    std::shared_ptr<qbmptest::Session> m_s;
    std::vector<uint8_t> m_frame = std::vector<uint8_t>(kFrame, 1);
    const QbmpStreamMeta m_meta = meta();
};

// A plain loopback TCP connection carrying the same number of bytes (with
// room for QBMP's headers) per batch.
class TcpSide {
public:
    ~TcpSide()
    {
        for (int fd : {m_c, m_a, m_l})
            if (fd >= 0)
                vkos::closeSocket(fd);
    }
    bool open(std::string* error)
    {
        uint16_t port = 0;
        m_l = vkos::tcpListenLoopback(0, &port);
        int err = 0;
        m_c = m_l >= 0 ? vkos::tcpConnect("127.0.0.1", port, kStepLimitMs, &err) : -1;
        m_a = m_c >= 0 ? vkos::tcpAccept(m_l, kStepLimitMs) : -1;
        if (m_a < 0)
            *error = "no loopback TCP connection";
        return m_a >= 0;
    }
    bool batch(Batch* out, std::string* error)
    {
        uint64_t got = 0;
        double cpu = 0;
        const auto t0 = std::chrono::steady_clock::now();
        std::thread rd([&] {
            vkos::setCurrentThreadName("tcp-reader");
            const double cpu0 = threadCpuSeconds("tcp-reader");
            const int64_t end = vkos::monotonicMs() + kStepLimitMs;
            while (got < kBatch * kWire) {
                const int left = int(end - vkos::monotonicMs());
                if (left <= 0 || vkos::waitSocket(m_c, vkos::kReadable, left) <= 0)
                    break;
                const ssize_t k = vkos::recvSome(m_c, m_buffer.data(), m_buffer.size());
                if (k <= 0)
                    break;
                got += static_cast<uint64_t>(k);
            }
            cpu = threadCpuSeconds("tcp-reader") - cpu0;
        });
        bool sent = true;
        for (int i = 0; i < kBatch && sent; ++i)
            sent = vkos::sendAll(m_a, m_wire.data(), m_wire.size(), kStepLimitMs);
        rd.join();
        out->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out->receiverCpu = cpu;
        if (!sent || got != kBatch * kWire) {
            *error = "plain TCP: " + std::to_string(got) + " of " + std::to_string(kBatch * kWire) +
                     " bytes received within the limit";
            return false;
        }
        return true;
    }

private:
    int m_l = -1, m_c = -1, m_a = -1;
    std::vector<uint8_t> m_wire = std::vector<uint8_t>(kWire, 1), m_buffer = std::vector<uint8_t>(1 << 20);
};

struct Summary {
    double median, low, high;
};

Summary summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

void printSummary(const char* what, const std::vector<double>& v, int decimals)
{
    const Summary s = summarize(v);
    std::printf("%s median %.*f (range %.*f .. %.*f)\n", what, decimals, s.median, decimals, s.low, decimals, s.high);
}

// One 2 Mbit/s stream (25 frames of 10000 bytes a second) for 4 s: the
// worker's share of a core and the whole process's; false when frames were
// missing.
bool streamCpu(double* worker, double* process)
{
    QBMP_Init(0x10000);
    qbmptest::StandinServer server;
    QBMP_HANDLE h = server.start() ? QBMP_Connect(1, server.address().c_str(), nullptr) : nullptr;
    std::shared_ptr<qbmptest::Session> s;
    if (h) {
        QBMP_RegisteCallback(h, nullptr, nullptr, onData);
        s = server.waitForSession(kStepLimitMs);
    }
    if (!s || !s->waitForHandshake(kStepLimitMs)) {
        std::fprintf(stderr, "qbmp_receive_bench: 2 Mbit/s stream: no connection or no handshake within the limit\n");
        if (h)
            QBMP_Close(h);
        QBMP_UnInit();
        return false;
    }
    const uint64_t first = g_frames.load();
    expectFrames(first + 100);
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
        vkos::sleepMs(int(next - vkos::monotonicMs())); // the stream's pace
    }
    const bool all = waitFrames(kStepLimitMs);
    const double wall = double(vkos::monotonicMs() - w0) / 1000.0;
    *process = 100.0 * (cpuSeconds() - c0) / wall;
    *worker = 100.0 * (threadCpuSeconds("qbmp-worker") - k0) / wall;
    const uint64_t got = g_frames.load() - first;
    QBMP_Close(h);
    QBMP_UnInit();
    if (sent != 100 || !all) {
        std::fprintf(stderr, "qbmp_receive_bench: 2 Mbit/s stream: frames missing (%d sent, %llu received)\n", sent,
                     (unsigned long long)got);
        return false;
    }
    return true;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs < 5) {
        std::fprintf(stderr, "usage: qbmp_receive_bench [runs >= 5]\n");
        return 2;
    }
    // Last resort: whatever hangs, the bench ends within its limit and says
    // how far it got.
    const int limitS = 120 + runs * (2 * kStepLimitMs / 1000 + 10);
    std::thread([limitS] {
        const int64_t end = vkos::monotonicMs() + int64_t(limitS) * 1000;
        while (vkos::monotonicMs() < end)
            vkos::sleepMs(500);
        std::fprintf(stderr, "qbmp_receive_bench: not done within %d s (frames sent %llu, received %llu)\n", limitS,
                     (unsigned long long)g_sent.load(), (unsigned long long)g_frames.load());
        std::fflush(stdout);
        std::_Exit(3);
    }).detach();

    std::printf("load average before: %s\n", loadAverage().c_str());
    QbmpSide qbmp;
    TcpSide tcp;
    std::string error;
    Batch warm;
    // One batch of each first: buffers grown, pages touched.
    const bool ready = qbmp.open(&error) && tcp.open(&error) && qbmp.batch(&warm, &error) && tcp.batch(&warm, &error);
    std::vector<double> qRate, tRate, ratio, qCpu, tCpu;
    for (int r = 1; ready && r <= runs && error.empty(); ++r) {
        Batch q, t;
        const bool qbmpFirst = r % 2 == 1;
        const bool ok = qbmpFirst ? qbmp.batch(&q, &error) && tcp.batch(&t, &error)
                                  : tcp.batch(&t, &error) && qbmp.batch(&q, &error);
        if (!ok)
            break;
        const double mb = double(kBatch) * kFrame / 1e6;
        std::printf("run %d (%s first): qbmp %.0f MB/s (worker %.0f ms CPU), plain TCP %.0f MB/s (reader %.0f ms "
                    "CPU), ratio %.2f; %d frames each\n",
                    r, qbmpFirst ? "qbmp" : "TCP", mb / q.seconds, 1000 * q.receiverCpu, mb / t.seconds,
                    1000 * t.receiverCpu, t.seconds / q.seconds, kBatch);
        qRate.push_back(mb / q.seconds);
        tRate.push_back(mb / t.seconds);
        ratio.push_back(t.seconds / q.seconds);
        qCpu.push_back(1000 * q.receiverCpu);
        tCpu.push_back(1000 * t.receiverCpu);
    }
    qbmp.close();
    if (!error.empty()) {
        std::fprintf(stderr, "qbmp_receive_bench: %s (frames sent %llu, received %llu); FAILED, no figures\n",
                     error.c_str(), (unsigned long long)g_sent.load(), (unsigned long long)g_frames.load());
        return 1;
    }
    std::vector<double> worker, process;
    for (int r = 1; r <= runs; ++r) {
        double w = 0, p = 0;
        if (!streamCpu(&w, &p)) {
            std::fprintf(stderr, "qbmp_receive_bench: FAILED, no figures\n");
            return 1;
        }
        std::printf("2 Mbit/s stream run %d: 100 of 100 frames received; worker %.2f %%, process %.2f %% of a core\n",
                    r, w, p);
        worker.push_back(w);
        process.push_back(p);
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::printf("every run: %d frames of %zu bytes received on each side\n", kBatch, kFrame);
    printSummary("qbmp receive, MB/s:                   ", qRate, 0);
    printSummary("plain TCP receive, MB/s:              ", tRate, 0);
    printSummary("qbmp / plain TCP rate, per run:       ", ratio, 2);
    printSummary("qbmp worker CPU per batch, ms:        ", qCpu, 1);
    printSummary("TCP reader CPU per batch, ms:         ", tCpu, 1);
    printSummary("2 Mbit/s stream, worker % of a core:  ", worker, 3);
    printSummary("2 Mbit/s stream, process % of a core: ", process, 2);
    return 0;
}
