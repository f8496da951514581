/*
 * Instantiates the singleton here once, matching the extern template declaration in the header.
 */
#include "kclientsignals.h"

template class KSHARED::KSingleton<KCLIENT::KClientSignals>;

namespace KCLIENT {

KClientSignals::KClientSignals(QObject *parent)
    : QObject(parent)
{
}

KClientSignals::~KClientSignals() = default;

} // namespace KCLIENT
