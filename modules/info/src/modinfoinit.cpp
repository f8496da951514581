/*
 * Loads the module's style sheet from the Qt resources when moduleInit() is called; construction
 * and the return to the initial state have nothing to do.
 */
#include "kmodinfo/modinfoinit.h"

template class KSHARED::KSingleton<KMODINFO::ModInfoInit>;

namespace KMODINFO {

const char ModInfoInit::kStyleSheet[] = ":/style/mod_info_style.qss";

ModInfoInit::ModInfoInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModInfoInit::~ModInfoInit() = default;

void ModInfoInit::init()
{
}

void ModInfoInit::recoveryToInitialState()
{
}

void ModInfoInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
}

} // namespace KMODINFO
