// FLV video tag bodies the stand-in server sends for what nginx cannot
// carry: H.265 under the codec ids 12 (5-byte header; an hvcC record with
// 4- or 2-byte length prefixes, or Annex-B) and 13 (2-byte header, Annex-B).
#pragma once

#include <cstdint>
#include <vector>

namespace rtmptest {

using Bytes = std::vector<uint8_t>;

// NAL units of an Annex-B stream, without their start codes.
std::vector<Bytes> splitAnnexBUnits(const Bytes& stream);
// H.265 units grouped into access units.
std::vector<std::vector<Bytes>> hevcAccessUnits(const std::vector<Bytes>& units);

enum class HevcTagForm { Id12Hvcc4, Id12Hvcc2, Id12AnnexB, Id13 };

struct VideoTag {
    uint32_t ts;
    Bytes body;
};

// The sequence header tag from the stream's first VPS, SPS and PPS, then one
// tag per access unit (25 frames a second).
std::vector<VideoTag> hevcTags(const std::vector<std::vector<Bytes>>& accessUnits, HevcTagForm form);

} // namespace rtmptest
