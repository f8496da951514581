#include "kshared/ksharedinit.h"

#include "kshared/kmessageboxrole.h"
#include "kshared/kplayerfacade.h"
#include "kshared/kvideo.h"

#include <QCoreApplication>

template class KSHARED::KSingleton<KSHARED::KSharedInit>;

namespace {

// The player draws into a video frame's own X window, which makes the
// frame's ancestors native too (the player follows them when the frame is
// lent to the full-screen page). Their siblings need no window: left to
// itself, Qt would give one to every tab page of the main window, and a
// native page that is shown (or a web view in it that starts compositing)
// keeps showing what the screen held there before, another page's picture,
// until something repaints it. Qt reads the flag whenever a widget turns
// native, so it is set as the application object is built, before any
// widget exists, in every program that uses this library.
void keepSiblingsOfNativeWidgetsAlien()
{
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepSiblingsOfNativeWidgetsAlien)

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
