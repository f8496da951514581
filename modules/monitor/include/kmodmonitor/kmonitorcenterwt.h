#ifndef KMODMONITOR_KMONITORCENTERWT_H
#define KMODMONITOR_KMONITORCENTERWT_H

#include "kmodmonitor/kmodmonitor_global.h"
#include "kshared/kwallcenterwt.h"

#include "kshared/ksingleton.h"

namespace KMODMONITOR {

class KMonitorAllFrame;
class KMonitorImportentFrame;

// The campus camera wall (all cameras and important cameras). One object for
// the whole process; it lives in its tab page, or in the shell's full-screen
// page while full screen. Whoever holds it gives it back before going away:
// when its holder is destroyed it takes itself out first.
class KMODMONITOR_EXPORT KMonitorCenterWt : public KSHARED::KWallCenterWt,
                                            public KSHARED::KSingleton<KMonitorCenterWt>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KMonitorCenterWt>;

public:
    KMonitorAllFrame *allFrame() const { return m_allFrame; }
    KMonitorImportentFrame *importentFrame() const { return m_importentFrame; }

private:
    explicit KMonitorCenterWt(QWidget *parent);
    ~KMonitorCenterWt() override;

    KMonitorAllFrame *m_allFrame = nullptr;
    KMonitorImportentFrame *m_importentFrame = nullptr;
};

} // namespace KMODMONITOR

extern template class KSHARED::KSingleton<KMODMONITOR::KMonitorCenterWt>;

#endif
