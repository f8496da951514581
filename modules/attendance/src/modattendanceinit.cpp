/*
 * Registers the attendance module as a singleton and loads its style sheet when moduleInit is
 * called; construction itself loads nothing.
 */
#include "kmodattendance/modattendanceinit.h"

template class KSHARED::KSingleton<MODATTENDANCE::ModAttendanceInit>;

namespace MODATTENDANCE {

// A Qt resource path, so the sheet has to be compiled into the program's resources.
const char ModAttendanceInit::kStyleSheet[] = ":/style/mod_attendance_style.qss";

ModAttendanceInit::ModAttendanceInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ModAttendanceInit::~ModAttendanceInit() = default;

void ModAttendanceInit::init()
{
}

void ModAttendanceInit::recoveryToInitialState()
{
}

void ModAttendanceInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
}

} // namespace MODATTENDANCE
