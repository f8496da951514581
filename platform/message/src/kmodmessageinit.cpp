/*
 * Defines the message module's singleton initialiser; construction runs init(), which is empty
 * like the two public hooks.
 */
#include "kmodmessage/kmodmessageinit.h"

template class KSHARED::KSingleton<KMODMESSAGE::KModMessageInit>;

namespace KMODMESSAGE {

KModMessageInit::KModMessageInit(QObject *parent)
    : ModuleInitialization(parent)
{
    // A virtual call in a constructor never reaches a further derived override.
    init();
}

KModMessageInit::~KModMessageInit() = default;

void KModMessageInit::init()
{
}

void KModMessageInit::recoveryToInitialState()
{
}

void KModMessageInit::moduleInit()
{
}

} // namespace KMODMESSAGE
