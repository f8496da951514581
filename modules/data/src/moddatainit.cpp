/*
 * Loads the module's style sheet from a Qt resource when moduleInit runs; init and
 * recoveryToInitialState are empty.
 */
#include "kmoddata/moddatainit.h"

template class KSHARED::KSingleton<KMODDATA::ModDataInit>;

namespace KMODDATA {

const char ModDataInit::kStyleSheet[] = ":/mod_data_style.qss";

ModDataInit::ModDataInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModDataInit::~ModDataInit() = default;

void ModDataInit::init()
{
}

void ModDataInit::recoveryToInitialState()
{
}

void ModDataInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
}

} // namespace KMODDATA
