#ifndef KMODINFO_MODINFOINIT_H
#define KMODINFO_MODINFOINIT_H

#include "kmodinfo/kmodinfo_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODINFO {

// The library's initialisation object: moduleInit() appends the module's
// style sheet to the application's sheet.
class KMODINFO_EXPORT ModInfoInit : public KSHARED::ModuleInitialization,
                                       public KSHARED::KSingleton<ModInfoInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModInfoInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // The module's style sheet resource.
    static const char kStyleSheet[];

private:
    explicit ModInfoInit(QObject *parent);
    ~ModInfoInit() override;

    void init() override;
};

} // namespace KMODINFO

extern template class KSHARED::KSingleton<KMODINFO::ModInfoInit>;

#endif
