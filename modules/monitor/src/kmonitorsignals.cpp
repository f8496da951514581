/*
 * Instantiates the KMonitorSignals singleton, through which the camera grid emits its maximise
 * request.
 */
#include "kmodmonitor/kmonitorsignals.h"

template class KSHARED::KSingleton<KMODMONITOR::KMonitorSignals>;

namespace KMODMONITOR {

KMonitorSignals::KMonitorSignals(QObject *parent)
    : QObject(parent)
{
}

KMonitorSignals::~KMonitorSignals() = default;

} // namespace KMODMONITOR
