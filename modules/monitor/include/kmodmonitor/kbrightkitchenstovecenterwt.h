#ifndef KMODMONITOR_KBRIGHTKITCHENSTOVECENTERWT_H
#define KMODMONITOR_KBRIGHTKITCHENSTOVECENTERWT_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/kbasefullscreenframe.h"
#include "kshared/ksingleton.h"

class QHBoxLayout;

namespace KSHARED {
class KPushButton;
class KTabWidget;
}

namespace KMODMONITOR {

class KBrightKitchenStoveAllFrame;

// The kitchen camera wall; held like the campus wall.
class KMODMONITOR_EXPORT KBrightKitchenStoveCenterWt
    : public KSHARED::KBaseFullScreenFrame,
      public KSHARED::KSingleton<KBrightKitchenStoveCenterWt>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KBrightKitchenStoveCenterWt>;

public:
    KSHARED::KTabWidget *tabWidget() const { return m_tabWidget; }
    KBrightKitchenStoveAllFrame *allFrame() const { return m_allFrame; }
    KSHARED::KPushButton *fullScreenButton() const { return m_buttonFullScreen; }

public slots:
    void slotFullScreen();
    void slotQuitFullScreen();

protected:
    void quitFullScreen() override;
    bool event(QEvent *e) override;

private:
    explicit KBrightKitchenStoveCenterWt(QWidget *parent);
    ~KBrightKitchenStoveCenterWt() override;

    void init();
    void createFullScreenButton();
    void connectSignalsAndSlots();

    KSHARED::KTabWidget *m_tabWidget = nullptr;
    QHBoxLayout *m_layout = nullptr;
    KBrightKitchenStoveAllFrame *m_allFrame = nullptr;
    KSHARED::KPushButton *m_buttonFullScreen = nullptr;
    QMetaObject::Connection m_holderConnection;
};

} // namespace KMODMONITOR

extern template class KSHARED::KSingleton<KMODMONITOR::KBrightKitchenStoveCenterWt>;

#endif
