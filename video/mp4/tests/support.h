// Helpers shared by the Qmp4pkg tests: files, elementary-stream splitting,
// running the real tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace t {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as empty, so a test that needs its content has to check the
// size.
inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

inline std::string env(const char* name, const char* def = "")
{
    // Only an unset variable gives the default; one that is set but empty gives the empty string.
    const char* v = std::getenv(name);
    return v ? v : def;
}

inline std::string fixture(const std::string& name) { return env("VK_MP4_FIXTURES", ".") + "/" + name; }

// The code stays -1 when the command could not be started or did not exit normally, for example
// when a signal ended it.
struct RunResult {
    int code = -1;
    std::string out;
};

inline RunResult run(const std::string& cmd)
{
    RunResult r;
    // The command goes through the shell, with its error output joined to the normal output so
    // that a failing test can show both.
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // The pipe is drained before pclose, which waits for the command; a command blocked on a full
    // pipe would never finish.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Nal {
    size_t begin;  // first byte after the start code
    size_t end;
};

// Finds the three-byte pattern 00 00 01, which also matches inside a four-byte start code. In 00
// 00 00 01 09 F0 00 00 00 01 41 the units are [4, 6) and [10, 11).
inline std::vector<Nal> splitNals(const Bytes& d)
{
    std::vector<Nal> out;
    size_t i = 0, n = d.size();
    // SIZE_MAX means that no start code has been seen yet; bytes before the first one belong to no
    // unit.
    size_t start = SIZE_MAX;
    while (i + 3 <= n) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t e = i;
                // Zeros in front of a start code are padding or the first byte of its four-byte
                // form, not part of the unit before it.
                while (e > start && d[e - 1] == 0)
                    --e;
                out.push_back({start, e});
            }
            start = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    // The last unit runs to the end of the data, and zeros at its end stay in it.
    if (start != SIZE_MAX)
        out.push_back({start, n});
    return out;
}

// Access units of an Annex-B stream, each NAL unit behind a four-byte start code.
inline std::vector<Bytes> accessUnits(const Bytes& d, bool hevc)
{
    std::vector<Bytes> aus;
    Bytes cur;
    bool curHasVcl = false;
    for (const Nal& nal : splitNals(d)) {
        const uint8_t* p = d.data() + nal.begin;
        size_t len = nal.end - nal.begin;
        // Both branches below may read the second byte of a unit.
        if (len < 2)
            continue;
        bool vcl, firstSlice = false;
        if (hevc) {
            int type = (p[0] >> 1) & 0x3F;
            vcl = type < 32;
            // The HEVC header takes two bytes, so the flag for the first slice of a picture is the
            // top bit of the third.
            if (vcl && len > 2)
                firstSlice = (p[2] & 0x80) != 0;
            if (type == 40)  // suffix SEI stays with its picture
                vcl = false, firstSlice = false;
            else if (!vcl && curHasVcl) {
                // Parameter sets, delimiters and prefix SEI behind a slice open the next access
                // unit, so the one collected so far is complete.
                aus.push_back(cur), cur.clear(), curHasVcl = false;
            }
        } else {
            int type = p[0] & 0x1F;
            vcl = type >= 1 && type <= 5;
            if (vcl)
                firstSlice = (p[1] & 0x80) != 0;  // first_mb_in_slice == 0
            else if (curHasVcl && (type == 6 || type == 7 || type == 8 || type == 9)) {
                // Only SEI, SPS, PPS and delimiter units start a new access unit here; other
                // non-slice types stay with the current picture.
                aus.push_back(cur), cur.clear(), curHasVcl = false;
            }
        }
        // Two pictures can follow each other with nothing in between; then only the first-slice
        // flag separates them. Further slices of the same picture have it clear and are appended.
        if (vcl && firstSlice && curHasVcl)
            aus.push_back(cur), cur.clear(), curHasVcl = false;
        static const uint8_t sc[4] = {0, 0, 0, 1};
        cur.insert(cur.end(), sc, sc + 4);
        cur.insert(cur.end(), p, p + len);
        if (vcl)
            curHasVcl = true;
    }
    if (!cur.empty())
        aus.push_back(cur);
    return aus;
}

// Cuts frames by the length in each header and stops at the first position without a sync word;
// whatever was found before is kept.
inline std::vector<Bytes> adtsFrames(const Bytes& d)
{
    std::vector<Bytes> out;
    size_t i = 0;
    while (i + 7 <= d.size()) {
        if (d[i] != 0xFF || (d[i + 1] & 0xF0) != 0xF0)
            break;
        // The 13-bit length counts the header too and is spread over three bytes: 80 0D 7F gives 0
        // + 104 + 3 = 107.
        size_t len = ((size_t)(d[i + 3] & 3) << 11) | ((size_t)d[i + 4] << 3) | (d[i + 5] >> 5);
        // A length below the header size is refused because zero would keep the loop in place for
        // ever.
        if (len < 7 || i + len > d.size())
            break;
        out.emplace_back(d.begin() + (long)i, d.begin() + (long)(i + len));
        i += len;
    }
    return out;
}

// Returns full pieces only: 1000 bytes with n = 320 give three, and the last 40 bytes are dropped.
// n must be above zero.
inline std::vector<Bytes> chunks(const Bytes& d, size_t n)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i + n <= d.size(); i += n)
        out.emplace_back(d.begin() + (long)i, d.begin() + (long)(i + n));
    return out;
}

// The hash column of each line of a framemd5 listing.
inline std::vector<std::string> framemd5Hashes(const std::string& listing)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < listing.size()) {
        size_t e = listing.find('\n', pos);
        // The last line may lack its newline.
        if (e == std::string::npos)
            e = listing.size();
        std::string line = listing.substr(pos, e - pos);
        pos = e + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // The hash is the last column, so the search for the comma runs from the right.
        size_t c = line.rfind(',');
        if (c != std::string::npos) {
            size_t b = line.find_first_not_of(' ', c + 1);
            out.push_back(line.substr(b));
        }
    }
    return out;
}

}  // namespace t
