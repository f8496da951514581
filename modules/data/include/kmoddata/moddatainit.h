#ifndef KMODDATA_MODDATAINIT_H
#define KMODDATA_MODDATAINIT_H

#include "kmoddata/kmoddata_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODDATA {

// The library's initialisation object: moduleInit() appends the module's
// style sheet to the application's sheet.
class KMODDATA_EXPORT ModDataInit : public KSHARED::ModuleInitialization,
                                       public KSHARED::KSingleton<ModDataInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModDataInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // The module's style sheet resource.
    static const char kStyleSheet[];

private:
    explicit ModDataInit(QObject *parent);
    ~ModDataInit() override;

    void init() override;
};

} // namespace KMODDATA

extern template class KSHARED::KSingleton<KMODDATA::ModDataInit>;

#endif
