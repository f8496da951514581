#ifndef KMODSCHOOLBUS_KSCHOOLBUSCENTERWT_H
#define KMODSCHOOLBUS_KSCHOOLBUSCENTERWT_H

#include "kmodschoolbus/kmodschoolbus_global.h"

#include "kshared/ksingleton.h"
#include "kshared/kwallcenterwt.h"

namespace KMODSCHOOLBUS {

class KSchoolBusAllWt;

// The school-bus camera wall: one tab, the camera list page, with the
// full-screen button at the end of its title row. One object for the whole
// process, created by the first _instance() call (the client shell's or the
// wall's tab page's), which enters the camera list page once and so sends
// its region and kindergarten requests. It lives in its tab page, or in the
// shell's full-screen page while full screen; a holder that is destroyed
// gives it back first.
class KMODSCHOOLBUS_EXPORT KSchoolBusCenterWt : public KSHARED::KWallCenterWt,
                                                public KSHARED::KSingleton<KSchoolBusCenterWt>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KSchoolBusCenterWt>;

public:
    KSchoolBusAllWt *allWt() const { return m_allWt; }

private:
    explicit KSchoolBusCenterWt(QWidget *parent);
    ~KSchoolBusCenterWt() override;

    void init();

    KSchoolBusAllWt *m_allWt = nullptr;
};

} // namespace KMODSCHOOLBUS

extern template class KSHARED::KSingleton<KMODSCHOOLBUS::KSchoolBusCenterWt>;

#endif
