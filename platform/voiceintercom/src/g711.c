/* G.711 A-law and mu-law (ITU-T G.711), segment form. */
#include "vkvoiceintercom/voice_intercom.h"

static const int kAlawEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
static const int kUlawEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

static int Segment(int value, const int* ends) {
  for (int i = 0; i < 8; ++i)
    if (value <= ends[i]) return i;
  return 8;
}

unsigned char VIC_LinearToAlaw(short pcm) {
  int v = pcm >> 3;
  int mask;
  if (v >= 0) {
    mask = 0xD5;
  } else {
    mask = 0x55;
    v = -v - 1;
  }
  int seg = Segment(v, kAlawEnd);
  unsigned char a;
  if (seg >= 8) {
    a = 0x7F;
  } else {
    a = (unsigned char)(seg << 4);
    a |= (unsigned char)(seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F);
  }
  return (unsigned char)(a ^ mask);
}

short VIC_AlawToLinear(unsigned char a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    default: t += 0x108; t <<= seg - 1; break;
  }
  return (short)((a & 0x80) ? t : -t);
}

#define ULAW_BIAS 0x84
#define ULAW_CLIP 8159

unsigned char VIC_LinearToUlaw(short pcm) {
  int v = pcm >> 2;
  int mask;
  if (v < 0) {
    v = -v;
    mask = 0x7F;
  } else {
    mask = 0xFF;
  }
  if (v > ULAW_CLIP) v = ULAW_CLIP;
  v += ULAW_BIAS >> 2;
  int seg = Segment(v, kUlawEnd);
  unsigned char u;
  if (seg >= 8)
    u = 0x7F;
  else
    u = (unsigned char)((seg << 4) | ((v >> (seg + 1)) & 0x0F));
  return (unsigned char)(u ^ mask);
}

short VIC_UlawToLinear(unsigned char u) {
  u = (unsigned char)~u;
  int t = ((u & 0x0F) << 3) + ULAW_BIAS;
  t <<= (u & 0x70) >> 4;
  return (short)((u & 0x80) ? (ULAW_BIAS - t) : (t - ULAW_BIAS));
}
