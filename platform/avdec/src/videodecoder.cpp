#include "vkavdec/avdec.h"

#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace vkavdec {

namespace {
// Largest picture accepted from a stream; a bigger one is treated as damage.
constexpr int kMaxDimension = 8192;

inline int alignUp(int v, int a) { return (v + a - 1) / a * a; }
}  // namespace

struct KeptPicture {
  AVFrame* frame = nullptr;     // a reference to libavcodec's planes
  std::vector<uint8_t> buffer;  // or our own converted planes
};

class VideoDecoderImpl {
 public:
  AVCodecContext* ctx = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  std::vector<uint8_t> buffer;  // our own planes when libavcodec's do not fit
  bool exported = false;        // the last decode gave out a picture
  bool ownPlanes = false;       // ... in buffer rather than in frame

  ~VideoDecoderImpl() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }

  // Gives out's planes a chroma stride of half the luma stride: libavcodec's
  // own planes when they already are so, otherwise a copy or a conversion.
  bool exportFrame(Picture& out) {
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension) return false;
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    const bool is420 = fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P;
    out.width = w;
    out.height = h;
    if (is420 && frame->linesize[0] > 0 && frame->linesize[0] % 2 == 0 &&
        frame->linesize[1] == frame->linesize[0] / 2 &&
        frame->linesize[2] == frame->linesize[1]) {
      for (int i = 0; i < 3; ++i) {
        out.plane[i] = frame->data[i];
        out.stride[i] = frame->linesize[i];
      }
      ownPlanes = false;
      return true;
    }
    const int ys = alignUp(w, 32), cs = ys / 2, ch = (h + 1) / 2;
    buffer.resize(static_cast<size_t>(ys) * h + 2 * static_cast<size_t>(cs) * ch);
    uint8_t* dst[4] = {buffer.data(), buffer.data() + static_cast<size_t>(ys) * h,
                       buffer.data() + static_cast<size_t>(ys) * h + static_cast<size_t>(cs) * ch,
                       nullptr};
    int dstStride[4] = {ys, cs, cs, 0};
    if (is420) {
      av_image_copy_plane(dst[0], ys, frame->data[0], frame->linesize[0], w, h);
      av_image_copy_plane(dst[1], cs, frame->data[1], frame->linesize[1], (w + 1) / 2, ch);
      av_image_copy_plane(dst[2], cs, frame->data[2], frame->linesize[2], (w + 1) / 2, ch);
    } else {
      sws = sws_getCachedContext(sws, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
      if (!sws) return false;
      if (sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride) != h) return false;
    }
    for (int i = 0; i < 3; ++i) {
      out.plane[i] = dst[i];
      out.stride[i] = dstStride[i];
    }
    ownPlanes = true;
    return true;
  }
};

VideoDecoder* VideoDecoder::open(VideoCodec codec) {
  const AVCodec* c =
      avcodec_find_decoder(codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  if (!c) return nullptr;
  auto* impl = new VideoDecoderImpl;
  impl->ctx = avcodec_alloc_context3(c);
  impl->pkt = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->ctx || !impl->pkt || !impl->frame) {
    delete impl;
    return nullptr;
  }
  // One picture out per access unit in: no frame threading, no reorder delay.
  impl->ctx->thread_count = 1;
  impl->ctx->thread_type = 0;
  impl->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(impl->ctx, c, nullptr) < 0) {
    delete impl;
    return nullptr;
  }
  return new VideoDecoder(impl);
}

VideoDecoder::~VideoDecoder() { delete d; }

int VideoDecoder::decode(const uint8_t* data, int size, Picture& out) {
  d->exported = false;
  if (!data || size <= 0) return -1;
  // The packet only borrows the caller's bytes; libavcodec copies what it
  // keeps because the packet is not reference counted.
  d->pkt->data = const_cast<uint8_t*>(data);
  d->pkt->size = size;
  int rc = avcodec_send_packet(d->ctx, d->pkt);
  bool resend = false;
  if (rc == AVERROR(EAGAIN)) {
    // A picture is still waiting inside: take it out first, then feed again.
    resend = true;
  } else if (rc < 0) {
    d->pkt->data = nullptr;
    d->pkt->size = 0;
    return -1;
  }
  av_frame_unref(d->frame);
  rc = avcodec_receive_frame(d->ctx, d->frame);
  if (resend) avcodec_send_packet(d->ctx, d->pkt);
  d->pkt->data = nullptr;
  d->pkt->size = 0;
  if (rc == AVERROR(EAGAIN)) return 0;
  if (rc < 0) return -1;
  d->exported = d->exportFrame(out);
  return d->exported ? 1 : -1;
}

KeptPicture* VideoDecoder::keep() {
  if (!d->exported) return nullptr;
  auto* k = new (std::nothrow) KeptPicture;
  if (!k) return nullptr;
  if (d->ownPlanes) {
    // The planes move with the vector's storage; the next conversion gets a
    // new buffer.
    k->buffer.swap(d->buffer);
  } else {
    k->frame = av_frame_clone(d->frame);
    if (!k->frame) {
      delete k;
      return nullptr;
    }
  }
  d->exported = false;  // kept once
  return k;
}

void VideoDecoder::release(KeptPicture* kept) {
  if (!kept) return;
  av_frame_free(&kept->frame);
  delete kept;
}

}  // namespace vkavdec
