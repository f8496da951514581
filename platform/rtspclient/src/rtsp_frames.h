// Stream shaping of the RTSP client, free of libavformat so tests can feed
// it bytes: Annex-B rewriting, key-frame and parameter-set detection, G.711
// blocks and the stream information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qbmp_sdk/qbmp_sdk.h>

namespace rtspc {

enum VideoCodec { kVideoNone = 0, kVideoH264 = 1, kVideoH265 = 2 };

// Rewrites Annex-B data (three- or four-byte start codes) with four-byte
// start codes; data without any start code is taken as one NAL unit.
// Appends to out.
void AppendAnnexB4(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// What a video access unit holds.
struct AccessUnitInfo {
  bool key = false;          // an IDR (H.264) or IRAP (H.265) picture
  bool parameter_sets = false;  // an SPS (and VPS for H.265) of its own
};
AccessUnitInfo InspectAccessUnit(int codec, const uint8_t* annexb, size_t size);

// Cuts an audio stream into fixed blocks and carries the rest into the next
// packet, so nothing is dropped and every block is whole.
class BlockCutter {
 public:
  explicit BlockCutter(size_t block = 320) : m_block(block) {}
  // Appends data; the whole blocks now ready are returned in order.
  std::vector<std::vector<uint8_t>> Push(const uint8_t* data, size_t size);
  size_t Pending() const { return m_carry.size(); }
  void Reset() { m_carry.clear(); }

 private:
  size_t m_block;
  std::vector<uint8_t> m_carry;
};

// Frame rate for the stream information: the average rate, else the base
// rate, else 25 (never 0). Rates are given as fractions; a zero or negative
// part means "unknown".
double PickFrameRate(int avg_num, int avg_den, int base_num, int base_den);

// The frame rate the timestamps of the first pictures show (in ticks of
// tb_num/tb_den seconds, in any order, those without one left out): the
// smallest step between them sorted is one picture, and the rate is the
// pictures that step puts in their span over the span. 0 when they show none
// (fewer than two, all equal, or more than 10 s a picture). Senders round
// their timestamps to the tick, so a rate within 0.5 % of a whole number, or
// of one times 1000/1001, is taken as that rate.
double MeasuredFrameRate(std::vector<int64_t> ticks, int tb_num, int tb_den);

bool SameMeta(const QbmpStreamMeta& a, const QbmpStreamMeta& b);

// The address for logs: credentials and secret query values masked (the
// stream libraries' one rule, vkos::maskAddress).
std::string RedactAddress(const std::string& address);

// The address to open with credentials given apart: any "user:password@"
// of the address is replaced by these, percent-encoded so that a ":", "@"
// or "/" in them cannot change where the address points.
std::string AddressWithCredentials(const std::string& address, const std::string& user,
                                   const std::string& password);

}  // namespace rtspc
