#include "frame_convert.h"

#include <string.h>

#include "facade_log.h"
#include "player.h"

namespace mvp {

void HeaderFromMeta(int player, const StreamMeta& m, StreamHeaderFields* f) {
  *f = StreamHeaderFields();
  f->has_audio = 1;
  if (m.width > 0 && m.height > 0 && m.width <= 0xFFFF && m.height <= 0xFFFF) {
    f->width = static_cast<uint16_t>(m.width);
    f->height = static_cast<uint16_t>(m.height);
  }
  // The header holds the rate as a 16-bit fraction over 100; anything that
  // does not fit (or is not a rate at all) keeps the default.
  double scaled = m.fps * 100.0;
  if (scaled >= 1.0 && scaled <= 65535.0) {
    f->fps_num = static_cast<uint16_t>(scaled);
    f->fps_den = 100;
  }
  if (m.video_codec == 1 || m.video_codec == 2) {
    f->video_codec = static_cast<uint16_t>(m.video_codec);
  } else {
    f->video_codec = 1;
    MVP_LOG("player:%d, not support this video type:%d\n", player, m.video_codec);
  }
  f->channels = static_cast<uint16_t>(m.channels & 0xFFFF);
  f->sample_rate = static_cast<uint16_t>(m.sample_rate & 0xFFFF);
  f->bits = static_cast<uint16_t>(m.bits & 0xFFFF);
  switch (m.audio_codec) {
    case 0:
      f->has_audio = 0;
      MVP_LOG("player:%d, no audio info\n", player);
      break;
    case 1: f->audio_codec = 2; break;
    case 2: f->audio_codec = 3; break;
    case 3:
      MVP_LOG("player:%d, not support, AUDIO_ENCODE_TYPE_AAC\n", player);
      break;
    default:
      f->audio_codec = 0;
      MVP_LOG("player:%d, not support this audio type, %d, use QBS_AUDIOCODECTYPE_PCM\n", player,
              m.audio_codec);
      break;
  }
}

int ListenerTypeOf(int kind, const uint8_t* data, int length) {
  switch (kind) {
    case STREAM_KIND_AUDIO: return FRAME_AUDIO;
    case STREAM_KIND_VIDEO_P:
    case STREAM_KIND_VIDEO_B: return FRAME_OTHER;
    default:
      return (data && length > 4 && data[4] == 2) ? FRAME_OTHER : FRAME_KEY;
  }
}

void DeliverFrame(CPlayer* p, int kind, const uint8_t* data, int length,
                  std::vector<uint8_t>* scratch) {
  if (kind == STREAM_KIND_STREAM_KEY) {
    p->ReceiveStreamKey(data, data ? length : 0);
    return;
  }
  if (!data || length <= 0) {
    MVP_LOG("player:%d, empty frame of kind %d skipped\n", p->GetId(), kind);
    return;
  }
  bool known = kind == STREAM_KIND_AUDIO || kind == STREAM_KIND_VIDEO_KEY ||
               kind == STREAM_KIND_VIDEO_P || kind == STREAM_KIND_VIDEO_B;
  if (!known) MVP_LOG("Unknown frame type:%d\n", kind);
  int type = ListenerTypeOf(kind, data, length);
  // Frames of an unknown kind go on as they came, never decrypted.
  if (known && scratch && p->DecryptActive()) {
    scratch->assign(data, data + length);
    int selector = kind == STREAM_KIND_AUDIO ? FRAME_AUDIO
                   : kind == STREAM_KIND_VIDEO_KEY ? FRAME_KEY
                                                   : FRAME_OTHER;
    p->DecryptFrame(scratch->data(), length, selector);
    data = scratch->data();
  }
  if (type == FRAME_AUDIO && length > kAudioPieceBytes) {
    MVP_LOG("AVSTREAM_FRAME_TYPE_A, buf=0x%x, len=%d\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), length);
    for (int off = 0; off + kAudioPieceBytes <= length; off += kAudioPieceBytes)
      p->ProcFrameData(FRAME_AUDIO, data + off, kAudioPieceBytes, 0, 0);
    return;
  }
  p->ProcFrameData(type, data, length, 0, 0);
}

}  // namespace mvp
