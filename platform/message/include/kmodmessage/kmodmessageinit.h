#ifndef KMODMESSAGE_KMODMESSAGEINIT_H
#define KMODMESSAGE_KMODMESSAGEINIT_H

#include "kmodmessage/kmodmessage_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODMESSAGE {

// The message module's initialisation object; the module has nothing to set
// up in this client.
class KMODMESSAGE_EXPORT KModMessageInit : public KSHARED::ModuleInitialization,
                                           public KSHARED::KSingleton<KModMessageInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KModMessageInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

private:
    explicit KModMessageInit(QObject *parent);
    ~KModMessageInit() override;
    void init() override;
};

} // namespace KMODMESSAGE

extern template class KSHARED::KSingleton<KMODMESSAGE::KModMessageInit>;

#endif
