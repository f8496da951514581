/*
 * Expands G.711 codes through two 256-entry tables, computed once on first use and read by both
 * the single-code and the buffer call.
 */
#include "vkavdec/avdec.h"

namespace vkavdec {

namespace {
// ITU-T G.711 expansion, as the reference tables define it.
int16_t alaw(uint8_t a) {
  // Code 0xD5 becomes 0x80: segment 0, value 8, and the set top bit makes it +8.
  a ^= 0x55;
  int t = (a & 0x0f) << 4;
  const int seg = (a & 0x70) >> 4;
  switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    default: t += 0x108; t <<= seg - 1; break;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t ulaw(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  // Code 0x00 inverts to 0xFF: (120 + 132) << 7 is 32256, less the bias 132 gives -32124.
  int t = ((u & 0x0f) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

struct Tables {
  int16_t a[256];
  int16_t u[256];
  Tables() {
    for (int i = 0; i < 256; ++i) {
      a[i] = alaw(static_cast<uint8_t>(i));
      u[i] = ulaw(static_cast<uint8_t>(i));
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}
}  // namespace

int16_t g711ToLinear(G711Law law, uint8_t code) {
  return law == G711Law::A ? tables().a[code] : tables().u[code];
}

int decodeG711(G711Law law, const uint8_t* in, int size, uint8_t* out) {
  if (!in || !out || size <= 0) return 0;
  const int16_t* t = law == G711Law::A ? tables().a : tables().u;
  for (int i = 0; i < size; ++i) {
    // Splitting the unsigned value by shifts keeps the low byte first on any host.
    const uint16_t s = static_cast<uint16_t>(t[in[i]]);
    out[2 * i] = static_cast<uint8_t>(s & 0xff);
    out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
  }
  return 2 * size;
}

}  // namespace vkavdec
