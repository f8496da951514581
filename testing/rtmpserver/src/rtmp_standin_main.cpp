// rtmp-standin: an RTMP server on 127.0.0.1 for the demo. Every client that
// plays gets the tags of an FLV file (made by ffmpeg), or an H.265 stream in
// the video tags of codec id 12 or 13 that nginx cannot carry, in a loop,
// paced by their time stamps.
#include "rtmpserver/flv_tags.h"
#include "rtmpserver/rtmp_standin.h"

#include "vkos/vkos.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Written by the signal handler and polled by main and the stream threads, so the handler does
// nothing but set a flag.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

struct Tag {
    uint8_t type;
    uint32_t ts;
    std::vector<uint8_t> body;
};

// FLV: 9-byte header and a 4-byte back pointer, then tags of an 11-byte
// header, the body and a 4-byte back pointer. A cut or oversized tag ends
// the list.
std::vector<Tag> readFlv(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Tag> tags;
    if (b.size() < 13 || b[0] != 'F' || b[1] != 'L' || b[2] != 'V')
        return tags;
    size_t pos = 13;
    // pos never passes b.size() here, so the unsigned subtraction cannot wrap; the check after
    // each step keeps it that way.
    while (b.size() - pos >= 11) {
        const uint8_t type = b[pos] & 0x1F;
        const size_t size = (size_t(b[pos + 1]) << 16) | (size_t(b[pos + 2]) << 8) | b[pos + 3];
        // The fourth time byte holds the top eight bits: bytes 01 02 03 04 give 0x04010203.
        const uint32_t ts = (uint32_t(b[pos + 7]) << 24) | (uint32_t(b[pos + 4]) << 16) | (uint32_t(b[pos + 5]) << 8) | b[pos + 6];
        if (size > vkrtmp::kMaxMessageSize || b.size() - pos - 11 < size)
            break;
        tags.push_back({type, ts, std::vector<uint8_t>(b.begin() + pos + 11, b.begin() + pos + 11 + size)});
        pos += 11 + size + 4;
        // A last tag without its full back pointer is still kept, but pos would then lie past the
        // end.
        if (pos > b.size())
            break;
    }
    return tags;
}

// Runs on a thread of its own for each session. The shared_ptr keeps the session alive, while tags
// points into main, which joins these threads before it returns.
void stream(std::shared_ptr<rtmptest::Session> s, const std::vector<Tag>* tags)
{
    if (!s->waitPlaying(30000) || tags->empty())
        return;
    uint32_t base = 0;
    while (!g_stop) {
        const int64_t start = vkos::monotonicMs();
        uint32_t last = 0;
        for (const Tag& t : *tags) {
            const int64_t due = start + t.ts;
            // Sleeps in short steps so that a stop is noticed even before a tag that is due much
            // later.
            while (!g_stop && vkos::monotonicMs() < due)
                vkos::sleepMs(5);
            if (g_stop || !s->sendTag(t.type, base + t.ts, t.body))
                return;
            last = t.ts;
        }
        // Time stamps keep rising across rounds: if the last tag is at 960, the next round's base
        // is 1000 and its tag at 0 goes out as 1000.
        base += last + 40;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    std::string file;
    std::string hevc;
    int codec = 12;
    rtmptest::ServerOptions opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i past the value it takes. An option at the end of the line gets an empty string,
        // so a bare --port gives 0.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port") port = std::atoi(next());
        else if (a == "--flv") file = next();
        else if (a == "--extprotocol") opt.extprotocol = next();
        else if (a == "--hevc") hevc = next();
        else if (a == "--codec") codec = std::atoi(next());
        else {
            std::fprintf(stderr, "usage: rtmp-standin (--flv clip.flv | --hevc clip.h265 [--codec 12|13]) [--port N] "
                                 "[--extprotocol TEXT]\n");
            return 2;
        }
    }
    std::vector<Tag> tags;
    if (hevc.empty()) {
        tags = readFlv(file);
    } else {
        std::ifstream in(hevc, std::ios::binary);
        const rtmptest::Bytes es((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A codec other than 13 falls back to the id 12 form.
        const auto form = codec == 13 ? rtmptest::HevcTagForm::Id13 : rtmptest::HevcTagForm::Id12Hvcc4;
        for (auto& t : rtmptest::hevcTags(rtmptest::hevcAccessUnits(rtmptest::splitAnnexBUnits(es)), form))
            tags.push_back({vkrtmp::kMsgVideo, t.ts, std::move(t.body)});
        // Lets the error message below name the file that was really read.
        file = hevc;
    }
    // An unopened file and one without usable tags both end up here as an empty list. The port is
    // checked before the cast to 16 bits, which would turn 65536 into 0.
    if (tags.empty() || port < 0 || port > 65535) {
        std::fprintf(stderr, "rtmp-standin: cannot read FLV file '%s'\n", file.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    rtmptest::StandinServer server(opt);
    std::vector<std::thread> streams;
    // Set before start, so that the first client already finds the callback.
    server.onSession([&](std::shared_ptr<rtmptest::Session> s) { streams.emplace_back(stream, s, &tags); });
    if (!server.start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "rtmp-standin: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("rtmp-standin: rtmp://127.0.0.1:%u/live/<name>\n", server.port());
    // Stdout into a pipe is fully buffered; without the flush a waiting parent would not see the
    // address.
    std::fflush(stdout);
    while (!g_stop)
        vkos::sleepMs(100);
    server.stop();
    // Destroying a std::thread that is still joinable would terminate the process.
    for (auto& t : streams)
        t.join();
    return 0;
}
