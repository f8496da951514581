#include "rtsp_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vkos/vkos_logtext.h"

namespace rtspc {

namespace {

// Offset of the next start code at or after pos and its length (3 or 4);
// size when none.
size_t NextStart(const uint8_t* d, size_t size, size_t pos, size_t* len) {
  for (size_t i = pos; i + 3 <= size; ++i) {
    if (d[i] == 0 && d[i + 1] == 0) {
      if (d[i + 2] == 1) {
        // A zero before it belongs to a four-byte code.
        if (i > pos && d[i - 1] == 0) {
          *len = 4;
          return i - 1;
        }
        *len = 3;
        return i;
      }
    }
  }
  *len = 0;
  return size;
}

template <typename F>
void ForEachNal(const uint8_t* d, size_t size, F f) {
  size_t len = 0;
  size_t start = NextStart(d, size, 0, &len);
  if (start == size) {
    if (size) f(d, size);
    return;
  }
  while (start < size) {
    size_t body = start + len;
    size_t next_len = 0;
    size_t next = NextStart(d, size, body, &next_len);
    // Trailing zeros before the next code are padding, not NAL data.
    size_t end = next;
    while (end > body && next < size && d[end - 1] == 0) --end;
    if (end > body) f(d + body, end - body);
    start = next;
    len = next_len;
  }
}

}  // namespace

void AppendAnnexB4(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  if (!data || !size) return;
  ForEachNal(data, size, [&](const uint8_t* nal, size_t n) {
    static const uint8_t code[4] = {0, 0, 0, 1};
    out->insert(out->end(), code, code + 4);
    out->insert(out->end(), nal, nal + n);
  });
}

AccessUnitInfo InspectAccessUnit(int codec, const uint8_t* d, size_t size) {
  AccessUnitInfo info;
  if (!d) return info;
  bool vps = false, sps = false;
  ForEachNal(d, size, [&](const uint8_t* nal, size_t n) {
    if (n < 1) return;
    if (codec == kVideoH265) {
      int type = (nal[0] >> 1) & 0x3F;
      if (type >= 16 && type <= 21) info.key = true;
      if (type == 32) vps = true;
      if (type == 33) sps = true;
    } else {
      int type = nal[0] & 0x1F;
      if (type == 5) info.key = true;
      if (type == 7) sps = true;
    }
  });
  info.parameter_sets = codec == kVideoH265 ? (vps && sps) : sps;
  return info;
}

std::vector<std::vector<uint8_t>> BlockCutter::Push(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> blocks;
  if (data && size) m_carry.insert(m_carry.end(), data, data + size);
  size_t off = 0;
  while (m_carry.size() - off >= m_block) {
    blocks.emplace_back(m_carry.begin() + off, m_carry.begin() + off + m_block);
    off += m_block;
  }
  m_carry.erase(m_carry.begin(), m_carry.begin() + off);
  return blocks;
}

double PickFrameRate(int avg_num, int avg_den, int base_num, int base_den) {
  // Rates beyond 1000 frames a second are timebases, not frame rates.
  if (avg_num > 0 && avg_den > 0) {
    double r = double(avg_num) / avg_den;
    if (r >= 0.01 && r <= 1000.0) return r;
  }
  if (base_num > 0 && base_den > 0) {
    double r = double(base_num) / base_den;
    if (r >= 0.01 && r <= 1000.0) return r;
  }
  return 25.0;
}

double MeasuredFrameRate(std::vector<int64_t> ticks, int tb_num, int tb_den) {
  if (tb_num <= 0 || tb_den <= 0 || ticks.size() < 2) return 0;
  // Pictures come in decode order: with B-frames the next one may show
  // later than several others, so only the sorted timestamps tell the step.
  std::sort(ticks.begin(), ticks.end());
  int64_t span = 0;
  if (__builtin_sub_overflow(ticks.back(), ticks.front(), &span) || span <= 0) return 0;
  // The smallest step is one picture (a picture without a timestamp or not
  // yet come leaves a wider one, a repeated timestamp none); the span over
  // the pictures it holds at that step evens out timestamps rounded to the
  // tick.
  int64_t step = span;
  for (size_t i = 1; i < ticks.size(); ++i) {
    const int64_t d = ticks[i] - ticks[i - 1];  // within the span
    if (d > 0 && d < step) step = d;
  }
  const double pictures = std::floor(double(span) / double(step) + 0.5);
  const double seconds = double(span) * tb_num / tb_den;
  const double each = seconds / pictures;
  if (each > 10.0) return 0;
  const double rate = pictures / seconds;
  if (!(rate >= 0.01 && rate <= 1000.0)) return 0;
  // The nearer of the two usual rates, when near enough.
  const double whole = std::floor(rate + 0.5);
  const double ntsc = std::floor(rate * 1.001 + 0.5) * 1000 / 1001;
  const double best = std::fabs(rate - whole) <= std::fabs(rate - ntsc) ? whole : ntsc;
  if (best >= 0.9 && std::fabs(rate - best) <= best * 0.005) return best;
  return rate;
}

bool SameMeta(const QbmpStreamMeta& a, const QbmpStreamMeta& b) {
  return a.video_codec == b.video_codec && a.audio_codec == b.audio_codec && a.width == b.width &&
         a.height == b.height && a.channels == b.channels && a.sample_rate == b.sample_rate &&
         a.bits == b.bits && a.fps == b.fps && a.encrypted == b.encrypted &&
         a.encrypt_method == b.encrypt_method;
}

std::string RedactAddress(const std::string& address) { return vkos::maskAddress(address); }

namespace {

// Everything but the unreserved characters of an address.
std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string AddressWithCredentials(const std::string& address, const std::string& user,
                                   const std::string& password) {
  const size_t scheme = address.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t hostEnd = address.find_first_of("/?#", from);
  if (hostEnd == std::string::npos) hostEnd = address.size();
  const size_t at = hostEnd > from ? address.rfind('@', hostEnd - 1) : std::string::npos;
  const size_t host = at != std::string::npos && at >= from ? at + 1 : from;
  return address.substr(0, from) + PercentEncode(user) + ":" + PercentEncode(password) + "@" +
         address.substr(host);
}

}  // namespace rtspc
