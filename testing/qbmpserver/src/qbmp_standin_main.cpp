// qbmp-standin: streams an H.264 or H.265 Annex-B clip in a loop to every
// QBMP client that connects, for the demo. Listens on 127.0.0.1 only.
#include "qbmpserver/standin_server.h"

#include "vkos/vkos.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

// The signal handler does nothing but set this flag; the main loop and each streaming callback
// poll it and wind down on their own threads.
static volatile std::sig_atomic_t g_stop = 0;

static void onSignal(int)
{
    g_stop = 1;
}

int main(int argc, char** argv)
{
    int port = 0;
    std::string file;
    double fps = 25.0;
    int width = 640, height = 360;
    bool hevc = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop does not go on to read it as an option.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port") port = std::atoi(next());
        else if (a == "--file") file = next();
        else if (a == "--fps") fps = std::atof(next());
        else if (a == "--width") width = std::atoi(next());
        else if (a == "--height") height = std::atoi(next());
        else if (a == "--hevc") hevc = true;
        else {
            std::fprintf(stderr, "usage: qbmp-standin --file clip.h264|clip.h265 [--port N] [--fps F] "
                                 "[--width W --height H] [--hevc]\n");
            return 2;
        }
    }
    // Both suffixes are five characters, and the length test keeps size() - 5 from wrapping on
    // short names.
    if (file.size() > 5 && (file.compare(file.size() - 5, 5, ".h265") == 0 || file.compare(file.size() - 5, 5, ".hevc") == 0))
        hevc = true;
    std::ifstream in(file, std::ios::binary);
    // fps is a divisor below, and a port such as 65536 would turn into 0 in the cast to uint16_t.
    if (!in || fps <= 0 || port < 0 || port > 65535) {
        std::fprintf(stderr, "qbmp-standin: cannot read clip '%s'\n", file.c_str());
        return 1;
    }
    const std::vector<uint8_t> clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto units = qbmptest::splitAnnexB(clip, hevc);
    if (units.empty()) {
        std::fprintf(stderr, "qbmp-standin: no access units in '%s'\n", file.c_str());
        return 1;
    }
    QbmpStreamMeta meta{};
    meta.video_codec = hevc ? 2 : 1;
    meta.width = width;
    meta.height = height;
    meta.fps = fps;

    qbmptest::StandinServer server;
    // The callback holds units, meta and fps by reference, on one thread per client. They are
    // declared before the server and so outlive it.
    server.setOnEstablished([&](qbmptest::Session& s) {
        // Whole milliseconds: 25 fps gives 40, 30 fps gives 33.
        const int64_t frame_ms = static_cast<int64_t>(1000.0 / fps);
        int64_t next = vkos::monotonicMs();
        uint64_t ts = 0;
        // Start at the first key frame so the picture starts at once.
        size_t i = 0;
        while (i < units.size() && !units[i].key)
            ++i;
        // A clip without a key frame starts at unit 0, which also keeps the index in range.
        if (i == units.size())
            i = 0;
        while (!g_stop && !s.peerClosed()) {
            const auto& u = units[i];
            if (!s.sendFrame(u.key ? QBMP_DATA_VIDEO_KEY : QBMP_DATA_VIDEO_P, u.bytes.data(), u.bytes.size(), ts, meta))
                break;
            // ts keeps rising when i wraps to 0, so the client sees one continuous stream.
            ts += static_cast<uint64_t>(frame_ms);
            i = (i + 1) % units.size();
            // Pacing follows a running deadline, so send time does not add up: at 40 ms per frame,
            // a send that took 10 ms is followed by a 30 ms wait.
            next += frame_ms;
            const int64_t wait = next - vkos::monotonicMs();
            if (wait > 0)
                vkos::sleepMs(static_cast<int>(wait));
        }
    });
    // The callback has to be set by now, because each session copies it when its client is
    // accepted.
    if (!server.start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "qbmp-standin: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("qbmp-standin: %zu access units, listening on %s\n", units.size(),
                server.address("live", "<stream>", "<token>").c_str());
    // Piped output is usually buffered, and the address should show before the wait begins.
    std::fflush(stdout);
    while (!g_stop)
        vkos::sleepMs(100);
    server.stop();
    return 0;
}
