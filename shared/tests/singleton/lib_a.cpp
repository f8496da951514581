/*
 * Returns the singleton addresses this library sees, for comparison by a caller.
 */
#include "probe.h"

#include "kshared/ksharedsignals.h"

extern "C" void *singletonLibAProbe()
{
    return &Probe::_instance();
}

extern "C" void *singletonLibASignals()
{
    return &KSHARED::KSingleton<KSHARED::KSharedSignals>::_instance();
}
