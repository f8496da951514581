/*
 * Instantiates the shared object through which the camera grid announces that a cell was
 * maximized.
 */
#include "kmodschoolbus/kschoolbussignals.h"

template class KSHARED::KSingleton<KMODSCHOOLBUS::KSchoolBusSignals>;

namespace KMODSCHOOLBUS {

KSchoolBusSignals::KSchoolBusSignals(QObject *parent)
    : QObject(parent)
{
}

KSchoolBusSignals::~KSchoolBusSignals() = default;

} // namespace KMODSCHOOLBUS
