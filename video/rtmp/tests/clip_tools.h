// Clips made by the test fixture, and libavcodec's decode of a dump as
// ffmpeg's framemd5 (the decoded pictures' checksums, in order).
#pragma once

#include "rtmpserver/nginx_peer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qmctest {

inline std::string clipsDir()
{
    const char* d = getenv("VK_QMC_CLIPS");
    return d ? d : "";
}

inline std::string ffmpegProgram()
{
    const char* f = getenv("VK_FFMPEG");
    return f ? f : "";
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The checksum column of ffmpeg's framemd5 of the first video stream of
// input (format forced when given); empty when ffmpeg failed.
inline std::vector<std::string> frameMd5(const std::string& input, const std::string& format = "")
{
    const std::string out = input + ".framemd5";
    std::vector<std::string> args = {ffmpegProgram(), "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    if (!format.empty()) {
        args.push_back("-f");
        args.push_back(format);
    }
    for (const char* a : {"-i"})
        args.push_back(a);
    args.push_back(input);
    for (const char* a : {"-map", "0:v:0", "-f", "framemd5"})
        args.push_back(a);
    args.push_back(out);
    pid_t pid = rtmptest::spawnProcess(args, input + ".ffmpeg.log");
    int status = -1;
    if (pid <= 0 || !rtmptest::waitExited(pid, 60000, &status) || status != 0)
        return {};
    std::vector<std::string> sums;
    std::istringstream lines(rtmptest::readTextFile(out));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.rfind(',');
        sums.push_back(line.substr(comma == std::string::npos ? 0 : comma + 1));
    }
    return sums;
}

} // namespace qmctest
