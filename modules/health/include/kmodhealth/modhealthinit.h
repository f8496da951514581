#ifndef KMODHEALTH_MODHEALTHINIT_H
#define KMODHEALTH_MODHEALTHINIT_H

#include "kmodhealth/kmodhealth_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODHEALTH {

// The library's initialisation object: moduleInit() appends the module's
// style sheet to the application's sheet.
class KMODHEALTH_EXPORT ModHealthInit : public KSHARED::ModuleInitialization,
                                       public KSHARED::KSingleton<ModHealthInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModHealthInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // The module's style sheet resource.
    static const char kStyleSheet[];

private:
    explicit ModHealthInit(QObject *parent);
    ~ModHealthInit() override;

    void init() override;
};

} // namespace KMODHEALTH

extern template class KSHARED::KSingleton<KMODHEALTH::ModHealthInit>;

#endif
