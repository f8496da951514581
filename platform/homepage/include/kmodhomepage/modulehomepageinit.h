#ifndef KMODHOMEPAGE_MODULEHOMEPAGEINIT_H
#define KMODHOMEPAGE_MODULEHOMEPAGEINIT_H

#include "kmodhomepage/kmodhomepage_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODHOMEPAGE {

// The home page module's initialisation object; the home page needs no
// set-up of its own.
class KMODHOMEPAGE_EXPORT ModuleHomePageInit : public KSHARED::ModuleInitialization,
                                               public KSHARED::KSingleton<ModuleHomePageInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModuleHomePageInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

private:
    explicit ModuleHomePageInit(QObject *parent);
    ~ModuleHomePageInit() override;
    void init() override;
};

} // namespace KMODHOMEPAGE

extern template class KSHARED::KSingleton<KMODHOMEPAGE::ModuleHomePageInit>;

#endif
