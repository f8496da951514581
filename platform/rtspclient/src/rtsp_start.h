// How a connection learnt its stream information, told to an observer the
// tests install: whether packets had to be analysed before the stream could
// start, or the session description said enough.
#pragma once

#include <rtspclient/rtspclient.h>

namespace rtspc {

struct StartReport {
  bool analysed = false;  // avformat_find_stream_info read packets
  int video_codec = 0;    // kVideoH264 / kVideoH265
  int audio_codec = 0;    // as QbmpStreamMeta counts it, 0 none
};

// Called on the connection's thread once its stream information is settled,
// before the CONNECTED event; null removes the observer.
using StartObserver = void (*)(RTSP_HANDLE handle, const StartReport& report, void* user);
void SetStartObserver(StartObserver observer, void* user);

}  // namespace rtspc
