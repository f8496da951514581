// vkMediaSvrPlayer2: live streams of the platform's media servers. Nothing
// calls back: the caller polls for the connection result and for frames.
// Every function may be called from any thread; init must have succeeded
// first. The out-parameters are references, so this face is for C++ callers.
#pragma once

#include <stdint.h>

#if defined(VKMS_BUILD)
#define VKMS_API __attribute__((visibility("default")))
#else
#define VKMS_API
#endif

extern "C" {

// Starts the library once (its network thread and frame worker). Later calls
// return true at once. A user id over 63 or a version over 127 characters is
// refused with false, and such a call does not count as the first.
VKMS_API bool vk_media_player_init(const char* user_id, const char* version);
// Does nothing: the library's threads run as long as the process.
VKMS_API void vk_media_player_dini();
// Opens a stream by its descriptor (the address without "velko://"):
// a handle (the first is 1048577, never reused), or -1 for a bad descriptor.
VKMS_API int vk_media_player_connect(const char* descriptor);
// Closes a stream in the background; unknown handles are ignored.
VKMS_API void vk_media_player_disconnect(int handle);
// 3 connecting, 0 connected, 1 failed, 2 broken or closed, 4 unknown handle.
VKMS_API int vk_media_player_get_connect_result(int handle);
// At most one paced frame: true when copied into buffer (length = its size,
// codec 1 H.264 / 2 H.265, frame_type 1 key frame with the parameter sets in
// front / 2 other, timestamp in ms). false with event 1 and length = the size
// needed when the buffer is too small (the frame waits), event 2 when the
// stream is broken, closed or unknown, event 0 when nothing is due. Length is
// the buffer's capacity on entry; rate1 and rate2 are always 0.
VKMS_API bool vk_media_player_get_media_data(int handle, uint8_t* buffer, int& length, int& codec,
                                             int& frame_type, int& timestamp, int& event,
                                             float& rate1, float& rate2);
// Moves out the oldest reception ratios (received / expected frames per
// window between key frames); count is the capacity on entry and the number
// written on return.
VKMS_API void vk_media_player_get_recv_rate(int handle, double* values, int& count);

}
