/*
 * Defines the module manager's singleton initialiser, with an empty init() run on construction and
 * two empty hooks.
 */
#include "kmodmgr/modmgrmoduleinit.h"

// Matches the extern template declaration in the header.
template class KSHARED::KSingleton<KMODMGR::ModMgrModuleInit>;

namespace KMODMGR {

ModMgrModuleInit::ModMgrModuleInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModMgrModuleInit::~ModMgrModuleInit() = default;

void ModMgrModuleInit::init()
{
}

void ModMgrModuleInit::recoveryToInitialState()
{
}

void ModMgrModuleInit::moduleInit()
{
}

} // namespace KMODMGR
