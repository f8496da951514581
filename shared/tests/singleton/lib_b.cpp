/*
 * Second library with the same two lookups, compiled on its own.
 */
#include "probe.h"

#include "kshared/ksharedsignals.h"

extern "C" void *singletonLibBProbe()
{
    return &Probe::_instance();
}

extern "C" void *singletonLibBSignals()
{
    return &KSHARED::KSingleton<KSHARED::KSharedSignals>::_instance();
}
