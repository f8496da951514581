// Turns a stream client's metadata and frames into what the player's
// listeners take: the 96-byte stream header, listener frame types, and 40 ms
// audio pieces. Shared by the QBMP and RTSP players, so it knows nothing of
// either library.
#pragma once

#include <cstdint>
#include <vector>

#include "stream_header.h"

namespace mvp {

class CPlayer;

// Stream parameters as a client library reports them.
struct StreamMeta {
  int video_codec = 0;  // 1 H.264, 2 H.265
  int audio_codec = 0;  // 0 none, 1 G.711 A-law, 2 G.711 mu-law, 3 AAC, else other
  int width = 0;
  int height = 0;
  int channels = 0;
  int sample_rate = 0;
  int bits = 0;
  double fps = 0.0;
};

// Frame kinds as the client libraries hand them over.
enum : int {
  STREAM_KIND_AUDIO = 0,
  STREAM_KIND_VIDEO_KEY = 1,
  STREAM_KIND_VIDEO_P = 2,
  STREAM_KIND_VIDEO_B = 3,
  STREAM_KIND_STREAM_KEY = 5,
};

// Audio frames are handed on in pieces of this many bytes (40 ms of 8 kHz
// G.711).
constexpr int kAudioPieceBytes = 320;

// Fills a header from the defaults and the metadata. `player` only names the
// player in the log.
void HeaderFromMeta(int player, const StreamMeta& meta, StreamHeaderFields* out);

// Hands one frame of a client library to the player's listeners: decrypts
// its head when the stream is encrypted, maps the kind to the listener type
// and cuts audio into pieces. A stream-key message (kind 5) is taken by the
// player instead. `scratch` holds the copy an encrypted frame is decrypted
// in; it is reused from frame to frame by the caller's thread.
void DeliverFrame(CPlayer* player, int kind, const uint8_t* data, int length,
                  std::vector<uint8_t>* scratch);

// Listener type of a frame kind: 4 audio, 1 key video (3 when its fifth byte
// is 2), 3 other video; unknown kinds are treated as key video.
int ListenerTypeOf(int kind, const uint8_t* data, int length);

}  // namespace mvp
