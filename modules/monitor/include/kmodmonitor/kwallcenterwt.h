#ifndef KMODMONITOR_KWALLCENTERWT_H
#define KMODMONITOR_KWALLCENTERWT_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/kbasefullscreenframe.h"

class QHBoxLayout;

namespace KSHARED {
class KPushButton;
class KTabWidget;
}

namespace KMODMONITOR {

// What every camera wall shares: a tab widget with a full-screen button at its
// end, and the hand-over to whoever holds the wall (a tab page, or the shell's
// full-screen page). A subclass adds its tabs and then calls finishWall().
class KMODMONITOR_EXPORT KWallCenterWt : public KSHARED::KBaseFullScreenFrame
{
    Q_OBJECT

public:
    KSHARED::KTabWidget *tabWidget() const { return m_tabWidget; }
    KSHARED::KPushButton *fullScreenButton() const { return m_buttonFullScreen; }

public slots:
    void slotFullScreen();
    void slotQuitFullScreen();

protected:
    // `marker` is the dynamic property the style sheet selects the wall by.
    KWallCenterWt(const char *marker, QWidget *parent);
    ~KWallCenterWt() override;

    // Opens the first tab, adds the full-screen button and lays the wall out.
    void finishWall();

    void quitFullScreen() override;
    bool event(QEvent *e) override;

private:
    void createFullScreenButton();
    void connectSignalsAndSlots();

    KSHARED::KTabWidget *m_tabWidget = nullptr;
    QHBoxLayout *m_layout = nullptr;
    KSHARED::KPushButton *m_buttonFullScreen = nullptr;
    QMetaObject::Connection m_holderConnection;
};

} // namespace KMODMONITOR

#endif
