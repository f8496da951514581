/*
 * Instantiates the singleton template for a QObject that adds no logic here.
 */
#include "kshared/ksharedsignals.h"

template class KSHARED::KSingleton<KSHARED::KSharedSignals>;

namespace KSHARED {

KSharedSignals::KSharedSignals(QObject *parent)
    : QObject(parent)
{
}

KSharedSignals::~KSharedSignals() = default;

} // namespace KSHARED
