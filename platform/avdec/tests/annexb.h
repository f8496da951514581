// Test helper: cuts an Annex-B elementary stream into access units and reads
// ffmpeg's framemd5 files.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace annexb {

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers test
// for emptiness.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Nal {
  size_t start;  // of the start code
  size_t payload;
};

// Scans for 00 00 01 and counts one zero in front as part of the start code. For 00 00 00 01 65
// the match is at i = 1, giving start 0 and payload 4.
inline std::vector<Nal> nals(const std::vector<uint8_t>& s) {
  std::vector<Nal> out;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      size_t st = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      out.push_back({st, i + 3});
      // With the loop's own step this resumes at the first payload byte.
      i += 2;
    }
  }
  return out;
}

// Access units with four-byte start codes, as the video libraries hand them on.
inline std::vector<std::vector<uint8_t>> accessUnits(const std::vector<uint8_t>& s, bool hevc) {
  std::vector<std::vector<uint8_t>> aus;
  auto list = nals(s);
  std::vector<uint8_t> cur;
  bool curHasVcl = false;
  for (size_t n = 0; n < list.size(); ++n) {
    size_t p = list[n].payload;
    size_t end = n + 1 < list.size() ? list[n + 1].start : s.size();
    // Two start codes in a row enclose no bytes, and reading the type at p would then take a byte
    // of the next start code.
    if (p >= end) continue;
    bool vcl, first, prefix;
    if (hevc) {
      // The type sits in bits 1 to 6 of a two-byte header, so 0x40 gives 32; the first-slice flag
      // is the top bit of the third byte.
      int t = (s[p] >> 1) & 0x3f;
      vcl = t < 32;
      first = vcl && p + 2 < end && (s[p + 2] & 0x80);
      prefix = t == 32 || t == 33 || t == 34 || t == 35 || t == 39;
    } else {
      int t = s[p] & 0x1f;
      vcl = t >= 1 && t <= 5;
      // The slice header opens with the first macroblock's number in Exp-Golomb code, where 0 is a
      // single 1 bit; a set top bit therefore marks a picture's first slice.
      first = vcl && p + 1 < end && (s[p + 1] & 0x80);
      prefix = t == 6 || t == 7 || t == 8 || t == 9;
    }
    // Only a unit that already holds a slice is closed, so parameter sets stay with the picture
    // that follows them, and later slices of one picture stay together.
    if (curHasVcl && (prefix || first)) {
      aus.push_back(cur);
      cur.clear();
      curHasVcl = false;
    }
    static const uint8_t sc[4] = {0, 0, 0, 1};
    cur.insert(cur.end(), sc, sc + 4);
    cur.insert(cur.end(), s.begin() + p, s.begin() + end);
    if (vcl) curHasVcl = true;
  }
  if (!cur.empty()) aus.push_back(cur);
  return aus;
}

inline std::vector<std::string> framemd5(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The hash is the last comma-separated field; the blanks padding it are removed below.
    auto c = line.rfind(',');
    if (c == std::string::npos) continue;
    std::string h = line.substr(c + 1);
    h.erase(0, h.find_first_not_of(' '));
    out.push_back(h);
  }
  return out;
}

}  // namespace annexb
