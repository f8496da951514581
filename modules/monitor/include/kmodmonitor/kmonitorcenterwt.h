#ifndef KMODMONITOR_KMONITORCENTERWT_H
#define KMODMONITOR_KMONITORCENTERWT_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/kbasefullscreenframe.h"
#include "kshared/ksingleton.h"

class QHBoxLayout;

namespace KSHARED {
class KPushButton;
class KTabWidget;
}

namespace KMODMONITOR {

class KMonitorAllFrame;
class KMonitorImportentFrame;

// The campus camera wall (all cameras and important cameras). One object for
// the whole process; it lives in its tab page, or in the shell's full-screen
// page while full screen. Whoever holds it gives it back before going away:
// when its holder is destroyed it takes itself out first.
class KMODMONITOR_EXPORT KMonitorCenterWt : public KSHARED::KBaseFullScreenFrame,
                                            public KSHARED::KSingleton<KMonitorCenterWt>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KMonitorCenterWt>;

public:
    KSHARED::KTabWidget *tabWidget() const { return m_tabWidget; }
    KMonitorAllFrame *allFrame() const { return m_allFrame; }
    KMonitorImportentFrame *importentFrame() const { return m_importentFrame; }
    KSHARED::KPushButton *fullScreenButton() const { return m_buttonFullScreen; }

public slots:
    void slotFullScreen();
    void slotQuitFullScreen();

protected:
    void quitFullScreen() override;
    bool event(QEvent *e) override;

private:
    explicit KMonitorCenterWt(QWidget *parent);
    ~KMonitorCenterWt() override;

    void init();
    void createFullScreenButton();
    void connectSignalsAndSlots();

    KSHARED::KTabWidget *m_tabWidget = nullptr;
    QHBoxLayout *m_layout = nullptr;
    KMonitorAllFrame *m_allFrame = nullptr;
    KMonitorImportentFrame *m_importentFrame = nullptr;
    KSHARED::KPushButton *m_buttonFullScreen = nullptr;
    QMetaObject::Connection m_holderConnection;
};

} // namespace KMODMONITOR

extern template class KSHARED::KSingleton<KMODMONITOR::KMonitorCenterWt>;

#endif
