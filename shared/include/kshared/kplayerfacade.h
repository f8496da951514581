#ifndef KSHARED_KPLAYERFACADE_H
#define KSHARED_KPLAYERFACADE_H

#include "kshared/kshared_global.h"

#include <miravant_player_sdk/miravant_player_sdk.h>

namespace KSHARED {

// The seven functions of the player facade that the client uses. The video
// widgets call the facade only through this table, so a test can put a
// recording one in its place.
struct KPlayerFacade
{
    int (*init)();
    void (*release)();
    int (*registerCallback)(PlayerEventCallback callback);
    int (*connect)(const char *address, int channel, int streamType);
    int (*disconnect)(int player);
    int (*show)(int player, void *window, int left, int top, int right, int bottom);
    int (*hide)(int player);
};

// The table in use: the real facade unless a test set another.
KSHARED_EXPORT const KPlayerFacade &PlayerFacade();
// Test seam: null puts the real facade back. Set it before KSharedInit is
// first taken, which starts the facade.
KSHARED_EXPORT void SetPlayerFacade(const KPlayerFacade *table);

// The facade's callback: forwards each report to KSharedInit, which
// re-emits it as a queued signal for the video frames. Runs on the facade's
// manager thread.
KSHARED_EXPORT void PlayerEventProc(int playerId, int type, int code, const char *json);
// Starts the facade; its result.
KSHARED_EXPORT int PlayerInit();

} // namespace KSHARED

#endif
