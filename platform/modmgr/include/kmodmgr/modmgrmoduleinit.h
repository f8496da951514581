#ifndef KMODMGR_MODMGRMODULEINIT_H
#define KMODMGR_MODMGRMODULEINIT_H

#include "kmodmgr/kmodmgr_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODMGR {

// The module manager's initialisation object. The module buttons paint
// themselves, so there is no style sheet to add.
class KMODMGR_EXPORT ModMgrModuleInit : public KSHARED::ModuleInitialization,
                                        public KSHARED::KSingleton<ModMgrModuleInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModMgrModuleInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

private:
    explicit ModMgrModuleInit(QObject *parent);
    ~ModMgrModuleInit() override;
    void init() override;
};

} // namespace KMODMGR

extern template class KSHARED::KSingleton<KMODMGR::ModMgrModuleInit>;

#endif
