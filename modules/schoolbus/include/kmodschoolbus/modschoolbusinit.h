#ifndef KMODSCHOOLBUS_MODSCHOOLBUSINIT_H
#define KMODSCHOOLBUS_MODSCHOOLBUSINIT_H

#include "kmodschoolbus/kmodschoolbus_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KMODSCHOOLBUS {

// The library's initialisation object: moduleInit() appends the module's
// style sheet to the application's sheet.
class KMODSCHOOLBUS_EXPORT ModSchoolBusInit : public KSHARED::ModuleInitialization,
                                       public KSHARED::KSingleton<ModSchoolBusInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModSchoolBusInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // The module's style sheet resource.
    static const char kStyleSheet[];

private:
    explicit ModSchoolBusInit(QObject *parent);
    ~ModSchoolBusInit() override;

    void init() override;
};

} // namespace KMODSCHOOLBUS

extern template class KSHARED::KSingleton<KMODSCHOOLBUS::ModSchoolBusInit>;

#endif
