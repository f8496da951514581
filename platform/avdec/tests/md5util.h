// Test helper: MD5 of a 4:2:0 picture packed the way ffmpeg's rawvideo packs
// it (rows of width bytes, chroma of (width+1)/2 x (height+1)/2).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

inline std::string md5Yuv420(const uint8_t* const plane[3], const int stride[3], int w, int h) {
  AVMD5* ctx = av_md5_alloc();
  av_md5_init(ctx);
  for (int y = 0; y < h; ++y) av_md5_update(ctx, plane[0] + static_cast<size_t>(y) * stride[0], w);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < (h + 1) / 2; ++y)
      av_md5_update(ctx, plane[p] + static_cast<size_t>(y) * stride[p], (w + 1) / 2);
  uint8_t d[16];
  av_md5_final(ctx, d);
  av_free(ctx);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}
