#ifndef KMODMONITOR_MODMONITORINIT_H
#define KMODMONITOR_MODMONITORINIT_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODMONITOR {

// The library's initialisation object: moduleInit() appends the module's
// style sheet to the application's sheet.
class KMODMONITOR_EXPORT ModMonitorInit : public KSHARED::ModuleInitialization,
                                       public KSHARED::KSingleton<ModMonitorInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModMonitorInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // The module's style sheet resource.
    static const char kStyleSheet[];

private:
    explicit ModMonitorInit(QObject *parent);
    ~ModMonitorInit() override;

    void init() override;
};

} // namespace KMODMONITOR

extern template class KSHARED::KSingleton<KMODMONITOR::ModMonitorInit>;

#endif
