#ifndef KMODATTENDANCE_MODATTENDANCEINIT_H
#define KMODATTENDANCE_MODATTENDANCEINIT_H

#include "kmodattendance/kmodattendance_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace MODATTENDANCE {

// The library's initialisation object: moduleInit() appends the module's
// style sheet to the application's sheet.
class KMODATTENDANCE_EXPORT ModAttendanceInit : public KSHARED::ModuleInitialization,
                                       public KSHARED::KSingleton<ModAttendanceInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ModAttendanceInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // The module's style sheet resource.
    static const char kStyleSheet[];

private:
    explicit ModAttendanceInit(QObject *parent);
    ~ModAttendanceInit() override;

    void init() override;
};

} // namespace MODATTENDANCE

extern template class KSHARED::KSingleton<MODATTENDANCE::ModAttendanceInit>;

#endif
