/*
 * Instantiates the singleton of the shared signal hub, which has no logic here.
 */
#include "kmodbase/kmodmgrsignals.h"

template class KSHARED::KSingleton<KMODBASE::KModMgrSignals>;

namespace KMODBASE {

KModMgrSignals::KModMgrSignals(QObject *parent)
    : QObject(parent)
{
}

KModMgrSignals::~KModMgrSignals() = default;

} // namespace KMODBASE
