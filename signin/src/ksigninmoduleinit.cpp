/*
 * Loads the login style sheet from the Qt resources when moduleInit() is called.
 */
#include "ksignin/ksigninmoduleinit.h"

// Instantiates the whole singleton template for this type in this source file.
template class KSHARED::KSingleton<KSIGNIN::KSignInModuleInit>;

namespace KSIGNIN {

KSignInModuleInit::KSignInModuleInit(QObject *parent)
    : KSHARED::ModuleInitialization(parent)
{
    init();
}

KSignInModuleInit::~KSignInModuleInit() = default;

void KSignInModuleInit::recoveryToInitialState()
{
}

void KSignInModuleInit::moduleInit()
{
    loadStyleSheet(QStringLiteral(":/style/login_style.qss"));
}

void KSignInModuleInit::init()
{
}

} // namespace KSIGNIN
