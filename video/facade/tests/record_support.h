// What the recorder and MP4 player tests share: the ffmpeg-made clips cut
// into access units and audio pieces, a stream header, and checks of files
// with ffprobe and ffmpeg.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "player.h"
#include "stream_header.h"
#include "support.h"  // the MP4 library's test helpers: files, tools, access units

namespace rec_test {

using Bytes = t::Bytes;

// Every frame a player hands to its listeners, with the time it came.
struct Frame {
  int type;
  Bytes bytes;
  double ms;  // when it was handed on
};

struct Collector {
  std::mutex m;
  std::vector<Frame> frames;
  static void Proc(void* user, mvp::CPlayer*, int type, const uint8_t* data, int size, uint64_t,
                   uint64_t) {
    auto* self = static_cast<Collector*>(user);
    double ms = std::chrono::duration<double, std::milli>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
    std::lock_guard<std::mutex> g(self->m);
    self->frames.push_back({type, Bytes(data, data + size), ms});
  }
  std::vector<Frame> Of(std::initializer_list<int> types) {
    std::lock_guard<std::mutex> g(m);
    std::vector<Frame> out;
    for (auto& f : frames)
      for (int t : types)
        if (f.type == t) out.push_back(f);
    return out;
  }
  size_t Video() { return Of({mvp::FRAME_KEY, mvp::FRAME_OTHER}).size(); }
  std::vector<Bytes> VideoBytes() {
    std::vector<Bytes> out;
    for (auto& f : Of({mvp::FRAME_KEY, mvp::FRAME_OTHER})) out.push_back(f.bytes);
    return out;
  }
};

inline std::string Clips() { return t::env("MVP_RECORD_CLIPS", "."); }
inline std::string Ffmpeg() { return t::env("VK_FFMPEG", "ffmpeg"); }
inline std::string Ffprobe() { return t::env("VK_FFPROBE", "ffprobe"); }

struct Clip {
  std::vector<Bytes> video;  // access units, 4-byte start codes
  std::vector<Bytes> audio;  // 320-byte G.711 A-law pieces
};

inline bool IsKey(const Bytes& au) {
  for (size_t i = 0; i + 4 < au.size(); ++i)
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1 && (au[i + 3] & 0x1F) == 5) return true;
  return false;
}

inline const Clip& LoadClip(const std::string& name = "clip.h264") {
  static std::vector<std::pair<std::string, Clip>> cache;
  for (auto& c : cache)
    if (c.first == name) return c.second;
  Clip c;
  c.video = t::accessUnits(t::readFile(Clips() + "/" + name), false);
  c.audio = t::chunks(t::readFile(Clips() + "/clip.alaw"), 320);
  cache.emplace_back(name, c);
  return cache.back().second;
}

inline void Header(uint8_t out[mvp::kStreamHeaderSize], int audio_codec = 2, int has_audio = 1,
                   uint16_t fps_num = 2500, uint16_t fps_den = 100) {
  mvp::StreamHeaderFields f;
  f.width = 320;
  f.height = 240;
  f.fps_num = fps_num;
  f.fps_den = fps_den;
  f.audio_codec = static_cast<uint16_t>(audio_codec);
  f.has_audio = static_cast<uint16_t>(has_audio);
  mvp::WriteStreamHeader(f, out);
}

// A fresh folder under the test's working directory.
inline std::string NewDir(const std::string& stem) {
  char cwd[4096];
  std::string tmpl = std::string(getcwd(cwd, sizeof cwd)) + "/" + stem + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The hashes of the decoded video pictures, in order.
inline std::vector<std::string> VideoMd5(const std::string& file, const std::string& demux = "") {
  auto r = t::run(Ffmpeg() + " -v error " + demux + " -i " + Quote(file) +
                  " -map 0:v:0 -f framemd5 -");
  return r.code == 0 ? t::framemd5Hashes(r.out) : std::vector<std::string>();
}

inline std::vector<std::string> Md5OfUnits(const std::vector<Bytes>& units,
                                           const std::string& scratch) {
  Bytes all;
  for (auto& u : units) all.insert(all.end(), u.begin(), u.end());
  t::writeFile(scratch, all);
  return VideoMd5(scratch, "-f h264");
}

// ffmpeg decodes the whole file and stops at the first error.
inline bool DecodesCleanly(const std::string& file) {
  auto r = t::run(Ffmpeg() + " -v error -xerror -i " + Quote(file) + " -f null -");
  return r.code == 0 && r.out.empty();
}

inline std::string Probe(const std::string& file, const std::string& what,
                         const std::string& streams = "") {
  auto r = t::run(Ffprobe() + " -v error " + streams + " -show_entries " + what +
                  " -of csv=p=0 " + Quote(file));
  return r.out;
}

inline bool FirstPacketIsKey(const std::string& file) {
  std::string flags = Probe(file, "packet=flags", "-select_streams v:0");
  return !flags.empty() && flags[0] == 'K';
}

}  // namespace rec_test
