/*
 * Loads the monitor module's style sheet from the Qt resources when moduleInit is called; the
 * other hooks do nothing.
 */
#include "kmodmonitor/modmonitorinit.h"

// Explicitly instantiates the singleton template for this module's class here.
template class KSHARED::KSingleton<KMODMONITOR::ModMonitorInit>;

namespace KMODMONITOR {

const char ModMonitorInit::kStyleSheet[] = ":/style/mod_monitor_style.qss";

ModMonitorInit::ModMonitorInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModMonitorInit::~ModMonitorInit() = default;

void ModMonitorInit::init()
{
}

void ModMonitorInit::recoveryToInitialState()
{
}

void ModMonitorInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
}

} // namespace KMODMONITOR
