// Set-up and release of the stream and cloud libraries the facade drives.
// Each transport's player fills its own pair; the ones not built yet log that
// they are missing.
#pragma once

#include <functional>
#include <string>

namespace mvp {

class CPlayer;

int QbmpLibraryInit();
void QbmpLibraryRelease();

struct TransportHooks {
  std::function<int()> init;
  std::function<void()> release;
};

// Slots filled by the players of the cloud, RTSP, media-server and RTMP
// transports, run in this order by the facade's initialisation.
enum HookSlot { HOOK_CLOUD = 0, HOOK_RTSP, HOOK_VELKO, HOOK_RTMP, HOOK_COUNT };
void SetTransportHooks(HookSlot slot, TransportHooks hooks);
void RunTransportInit();
void RunTransportRelease();
// The cloud library's reset.
void SetCloudReset(std::function<void()> reset);
void RunCloudReset();

}  // namespace mvp
