/*
 * The style sheet is applied by moduleInit, not by the constructor: init, which the constructor
 * calls, does nothing, and neither does the reset to the initial state.
 */
#include "kmodschoolbus/modschoolbusinit.h"

template class KSHARED::KSingleton<KMODSCHOOLBUS::ModSchoolBusInit>;

namespace KMODSCHOOLBUS {

const char ModSchoolBusInit::kStyleSheet[] = ":/style/mod_schoolbus_style.qss";

ModSchoolBusInit::ModSchoolBusInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModSchoolBusInit::~ModSchoolBusInit() = default;

void ModSchoolBusInit::init()
{
}

void ModSchoolBusInit::recoveryToInitialState()
{
}

void ModSchoolBusInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
}

} // namespace KMODSCHOOLBUS
