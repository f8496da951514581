// A small decoding layer on libavcodec: one codec context per handle,
// Annex-B access units in, at most one picture out per access unit.
#pragma once
#include <cstdint>

namespace vkavdec {

enum class VideoCodec { H264 = 1, H265 = 2 };

// An 8-bit planar 4:2:0 picture. The chroma stride is always half the luma
// stride, and the planes stay valid until the next decode call or close.
struct Picture {
  int width = 0;
  int height = 0;
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int stride[3] = {0, 0, 0};
};

class VideoDecoderImpl;
struct KeptPicture;

class VideoDecoder {
 public:
  // Null when libavcodec has no decoder for the codec or it cannot open.
  static VideoDecoder* open(VideoCodec codec);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // 1: a picture is in out; 0: the access unit was taken, no picture yet;
  // -1: the data was refused.
  int decode(const uint8_t* data, int size, Picture& out);

  // Keeps the planes of the picture the last decode gave out valid until
  // release(), past later decodes and the decoder's close. libavcodec's own
  // planes are kept by reference, not copied. Null when there is no picture
  // or no memory.
  KeptPicture* keep();
  static void release(KeptPicture* kept);

 private:
  explicit VideoDecoder(VideoDecoderImpl* impl) : d(impl) {}
  VideoDecoderImpl* d;
};

enum class G711Law { A = 1, Mu = 2 };

// Expands G.711 bytes into 16-bit little-endian samples, one per byte.
// out must hold 2 * size bytes. Returns the number of bytes written.
int decodeG711(G711Law law, const uint8_t* in, int size, uint8_t* out);
int16_t g711ToLinear(G711Law law, uint8_t code);

}  // namespace vkavdec
