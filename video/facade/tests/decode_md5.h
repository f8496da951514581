// Test helper: the MD5 of each picture, as ffmpeg's framemd5 lists them
// for a source clip and as libavcodec decodes what a listener received.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "fakes.h"
#include "md5util.h"
#include "player.h"

namespace mvp_test {

// The hashes of a framemd5 file, in order.
inline std::vector<std::string> SourceMd5s(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t comma = line.rfind(',');
    std::string md5 = line.substr(comma + 1);
    md5.erase(0, md5.find_first_not_of(' '));
    out.push_back(md5);
  }
  return out;
}

// Decodes the listener's video frames in order, as the engine would
// (codec 1 H.264, 2 H.265).
template <typename Frames>
std::vector<std::string> DecodedMd5s(const Frames& frames, int codec) {
  std::vector<std::string> out;
  const AVCodec* dec = avcodec_find_decoder(codec == 2 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(dec);
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, dec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return out;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const uint8_t* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
      const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
      out.push_back(md5Yuv420(planes, strides, frame->width, frame->height));
    }
  };
  for (auto& f : frames) {
    if (f.type != mvp::FRAME_KEY && f.type != mvp::FRAME_OTHER) continue;
    if (av_new_packet(pkt, static_cast<int>(f.bytes.size())) < 0) break;
    memcpy(pkt->data, f.bytes.data(), f.bytes.size());
    avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return out;
}

}  // namespace mvp_test
