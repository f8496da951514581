#include "kshared/ksharedinit.h"

#include "kshared/kmessageboxrole.h"

template class KSHARED::KSingleton<KSHARED::KSharedInit>;

namespace KSHARED {

KSharedInit::KSharedInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

KSharedInit::~KSharedInit() = default;

void KSharedInit::recoveryToInitialState()
{
}

void KSharedInit::moduleInit()
{
    loadStyleSheet(QStringLiteral(":/style/kshared_style.qss"));
}

void KSharedInit::init()
{
    // The message-box role travels in queued and by-name calls.
    qRegisterMetaType<KMessageBoxRole>("KMessageBoxRole");
}

} // namespace KSHARED
