/*
 * Defines the home page module's singleton initialiser, whose constructor runs an empty init() and
 * whose other hooks do nothing.
 */
#include "kmodhomepage/modulehomepageinit.h"

template class KSHARED::KSingleton<KMODHOMEPAGE::ModuleHomePageInit>;

namespace KMODHOMEPAGE {

ModuleHomePageInit::ModuleHomePageInit(QObject *parent)
    : ModuleInitialization(parent)
{
    // During construction this virtual call resolves to this class's init().
    init();
}

ModuleHomePageInit::~ModuleHomePageInit() = default;

void ModuleHomePageInit::init()
{
}

void ModuleHomePageInit::recoveryToInitialState()
{
}

void ModuleHomePageInit::moduleInit()
{
}

} // namespace KMODHOMEPAGE
