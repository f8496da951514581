/*
 * Holds the singleton's one explicit instantiation, matching the extern template in the header,
 * and loads the style sheet when moduleInit() is called, not at construction.
 */
#include "kmodhealth/modhealthinit.h"

template class KSHARED::KSingleton<KMODHEALTH::ModHealthInit>;

namespace KMODHEALTH {

const char ModHealthInit::kStyleSheet[] = ":/style/mod_health_style.qss";

ModHealthInit::ModHealthInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModHealthInit::~ModHealthInit() = default;

void ModHealthInit::init()
{
}

void ModHealthInit::recoveryToInitialState()
{
}

void ModHealthInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
}

} // namespace KMODHEALTH
