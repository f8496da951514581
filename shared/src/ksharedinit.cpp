#include "kshared/ksharedinit.h"

#include "kshared/kmessageboxrole.h"
#include "kshared/kplayerfacade.h"
#include "kshared/kvideo.h"

template class KSHARED::KSingleton<KSHARED::KSharedInit>;

namespace KSHARED {

KSharedInit::KSharedInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

KSharedInit::~KSharedInit()
{
    PlayerFacade().release();
}

void KSharedInit::recoveryToInitialState()
{
}

void KSharedInit::trriggerVideoDataStateChanged(unsigned int playerId, unsigned int event,
                                                unsigned int state)
{
    emit sig_videoDataStateChanged(playerId, event, state);
}

void KSharedInit::moduleInit()
{
    loadStyleSheet(QStringLiteral(":/style/kshared_style.qss"));
}

void KSharedInit::init()
{
    // The reports cross threads as three plain numbers.
    qRegisterMetaType<uint32_t>("uint32_t");
    PlayerInit();
    PlayerFacade().registerCallback(&PlayerEventProc);
    qRegisterMetaType<KVideoItem>("KVideoItem");
    // The message-box role travels in queued and by-name calls.
    qRegisterMetaType<KMessageBoxRole>("KMessageBoxRole");
}

} // namespace KSHARED
