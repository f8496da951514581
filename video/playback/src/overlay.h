// Rectangles drawn into a decoded 4:2:0 picture, and the timed rect lists.
#pragma once
#include <cstdint>
#include <map>

#include "QBSDKP/qbsdkp.h"
#include "frames.h"

namespace QBSDKP {

struct YuvColor {
  uint8_t y, u, v;
};

// 0x00RRGGBB to Y, U, V, each clamped to 0..255.
YuvColor RgbToYuv(uint32_t rgb);

// Picks the record for a picture with pts p: an exact match, otherwise the
// latest one from 1 to 100 older; drops records more than 100 older. The
// taken record is removed. False when none was taken.
bool SelectRectList(std::map<uint64_t, QbspRectList>& records, uint64_t p, QbspRectList& out);

// Draws the list's rectangles (T = height / 140 thick) into the picture,
// (chroma at half the luma stride).
void DrawRectList(const VideoFrame& pic, const QbspRectList& list);

}  // namespace QBSDKP
