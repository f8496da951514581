/*
 * Sends player calls through a table of function pointers, so that another table can take the
 * place of the real player. Events come back the other way, through PlayerEventProc to
 * KSharedInit.
 */
#include "kshared/kplayerfacade.h"

#include "kshared/ksharedinit.h"

#include <atomic>

namespace KSHARED {

namespace {

const KPlayerFacade kRealFacade = {
    &miravant_player_init,       &miravant_player_release, &miravant_player_register_callback,
    &miravant_player_connect,    &miravant_player_disconnect, &miravant_player_show,
    &miravant_player_hide,
};

std::atomic<const KPlayerFacade *> g_facade{&kRealFacade};

} // namespace

const KPlayerFacade &PlayerFacade()
{
    return *g_facade.load();
}

void SetPlayerFacade(const KPlayerFacade *table)
{
    // Only the pointer is kept, so the table must live as long as it is in use. Null brings back
    // the real player.
    g_facade.store(table ? table : &kRealFacade);
}

void PlayerEventProc(int playerId, int type, int code, const char *json)
{
    Q_UNUSED(json);
    KSingleton<KSharedInit>::_instance().trriggerVideoDataStateChanged(
        static_cast<unsigned int>(playerId), static_cast<unsigned int>(type),
        static_cast<unsigned int>(code));
}

int PlayerInit()
{
    return PlayerFacade().init();
}

} // namespace KSHARED
