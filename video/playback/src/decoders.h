// The decoder class family: H.264, H.265 and G.711 on vkavdec, PCM through.
#pragma once
#include <cstdint>
#include <memory>

#include "frames.h"

namespace vkavdec {
class VideoDecoder;
}

namespace QBSDKP {

class Decoder {
 public:
  virtual ~Decoder() = default;
};

class VideoDecoder : public Decoder {
 public:
  virtual bool DecodeFrame(VideoFrame& out, const uint8_t* data, int size) = 0;
};

class AudioDecoder : public Decoder {
 public:
  virtual bool DecodeFrame(AudioFrame& out, const uint8_t* data, int size) = 0;
};

// Shared by the H.264 and H.265 classes: decode, then keep the decoder's
// picture by reference (see VideoFrame::kept).
class AvVideoDecoder : public VideoDecoder {
 public:
  bool DecodeFrame(VideoFrame& out, const uint8_t* data, int size) override;
  ~AvVideoDecoder() override;
  bool HasHandle() const { return _handle != nullptr; }

 protected:
  explicit AvVideoDecoder(int codec);
  vkavdec::VideoDecoder* _handle = nullptr;
};

class H264VideoDecoder : public AvVideoDecoder {
 public:
  H264VideoDecoder();
};

class H265VideoDecoder : public AvVideoDecoder {
 public:
  H265VideoDecoder(int width, int height);
};

class QADAudioDecoder : public AudioDecoder {
 public:
  explicit QADAudioDecoder(int codec);
  bool DecodeFrame(AudioFrame& out, const uint8_t* data, int size) override;
  bool HasHandle() const { return _law != 0; }

 private:
  int _law = 0;  // 1 A-law, 2 mu-law, 0 none
};

class PCMAudioDecoder : public AudioDecoder {
 public:
  bool DecodeFrame(AudioFrame& out, const uint8_t* data, int size) override;
};

// Codes: 1 H.264, 2 H.265, 129 PCM, 130..133 G.711 family (131 A, 132 mu).
std::shared_ptr<Decoder> CreateDecoder(int codec, int a, int b, int c);

}  // namespace QBSDKP
