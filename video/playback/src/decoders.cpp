/*
 * Turns compressed packets into pictures or PCM blocks behind one Decoder base. CreateDecoder
 * picks the class from a numeric code, and the caller then feeds packets to DecodeFrame, which
 * fills the output only when it returns true. Pictures leave as references to the decoder's own
 * planes, sound as a freshly allocated buffer. Timestamps are not set here.
 */
#include "decoders.h"

#include <cstring>

#include "allocator.h"
#include "log.h"
#include "vkavdec/avdec.h"

namespace QBSDKP {

namespace {
// A G.711 block larger than this is not a sound block of any stream we play.
constexpr int kMaxAudioBlock = 1 << 20;
}

// Any code but 2 opens H.264. The handle may be null, which DecodeFrame checks on every call.
AvVideoDecoder::AvVideoDecoder(int codec)
    : _handle(vkavdec::VideoDecoder::open(codec == 2 ? vkavdec::VideoCodec::H265
                                                     : vkavdec::VideoCodec::H264)) {}

AvVideoDecoder::~AvVideoDecoder() { delete _handle; }

bool AvVideoDecoder::DecodeFrame(VideoFrame& out, const uint8_t* data, int size) {
  if (!data || size <= 0 || !_handle) return false;
  vkavdec::Picture pic;
  // Any result but 1 ends the call with out untouched.
  if (_handle->decode(data, size, pic) != 1) return false;
  // The decoder's planes are kept by reference instead of copied.
  vkavdec::KeptPicture* kept = _handle->keep();
  if (!kept) return false;
  // Odd heights keep their last chroma row.
  const size_t chromaRows = static_cast<size_t>(pic.height + 1) / 2;
  // With strides 1920 and 960 and height 1080, Y takes 2073600 bytes and each chroma plane 960 *
  // 540 = 518400.
  const size_t ySize = static_cast<size_t>(pic.stride[0]) * pic.height;
  const size_t cSize = static_cast<size_t>(pic.stride[1]) * chromaRows;
  out.format = 3;
  out.width = pic.width;
  out.height = pic.height;
  // A non-null kept marks the planes as read only; the const_cast below only fits the field type
  // and gives no leave to write.
  out.kept = kept;
  for (int i = 0; i < 3; ++i) {
    out.planes[i] = const_cast<uint8_t*>(pic.plane[i]);
    out.strides[i] = pic.stride[i];
  }
  // Cleared so that a reused VideoFrame carries no fourth plane over from an earlier picture.
  out.planes[3] = nullptr;
  out.strides[3] = 0;
  out.sizes[0] = static_cast<int>(ySize);
  out.sizes[1] = static_cast<int>(cSize);
  out.sizes[2] = static_cast<int>(cSize);
  out.sizes[3] = 0;
  return true;
}

H264VideoDecoder::H264VideoDecoder() : AvVideoDecoder(1) {}

H265VideoDecoder::H265VideoDecoder(int, int) : AvVideoDecoder(2) {}

QADAudioDecoder::QADAudioDecoder(int codec) {
  if (codec == 131) {
    Log(kDebug, "QADAudioDecoder CodecID G711A");
    _law = 1;
  } else if (codec == 132) {
    Log(kDebug, "QADAudioDecoder CodecID G711U");
    _law = 2;
  } else {
    Log(kDebug, "QADAudioDecoder Constructor error nCodec == -1");
  }
}

bool QADAudioDecoder::DecodeFrame(AudioFrame& out, const uint8_t* data, int size) {
  if (!_law || !data) {
    Log(kDebug, "QADAudioDecoder decoder error1");
    return false;
  }
  if (size <= 0 || size > kMaxAudioBlock) {
    Log(kDebug, "QADAudioDecoder decoder error2");
    return false;
  }
  // Each G.711 byte expands to one 16-bit sample, so 160 bytes in need 320 out.
  auto* pcm = static_cast<uint8_t*>(QBSDKP_ALLOC(static_cast<size_t>(size) * 2));
  if (!pcm) return false;
  int n = vkavdec::decodeG711(_law == 1 ? vkavdec::G711Law::A : vkavdec::G711Law::Mu, data, size,
                              pcm);
  // The buffer has not been handed to out yet, so it must be freed here.
  if (n <= 0) {
    QBSDKP_FREE(pcm);
    Log(kDebug, "QADAudioDecoder decoder error2");
    return false;
  }
  out.size = n;
  out.data = pcm;
  return true;
}

bool PCMAudioDecoder::DecodeFrame(AudioFrame& out, const uint8_t* data, int size) {
  Log(kDebug, "PCMAudioDecoder::DecodeFrame");
  if (!data || size <= 0) {
    Log(kDebug, "PCMAudioDecoder decoder error");
    return false;
  }
  // The copy gives out a buffer of its own, independent of the caller's packet.
  auto* copy = static_cast<uint8_t*>(QBSDKP_ALLOC(static_cast<size_t>(size)));
  if (!copy) return false;
  std::memcpy(copy, data, static_cast<size_t>(size));
  out.size = size;
  out.data = copy;
  return true;
}

// Returns null for an unknown code. Decoder itself has no DecodeFrame, so the caller must cast to
// VideoDecoder (1, 2) or AudioDecoder (129 to 133).
std::shared_ptr<Decoder> CreateDecoder(int codec, int a, int b, int) {
  switch (codec) {
    case 1:
      Log(kDebug, "H264");
      return std::make_shared<H264VideoDecoder>();
    case 2:
      Log(kDebug, "H265");
      return std::make_shared<H265VideoDecoder>(a, b);
    case 129:
      Log(kDebug, "pcm");
      return std::make_shared<PCMAudioDecoder>();
    case 130:
    case 131:
    case 132:
    case 133:
      return std::make_shared<QADAudioDecoder>(codec);
    default:
      return nullptr;
  }
}

}  // namespace QBSDKP
