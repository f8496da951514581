#ifndef KSHARED_KWALLCENTERWT_H
#define KSHARED_KWALLCENTERWT_H

#include "kshared/kbasefullscreenframe.h"
#include "kshared/kshared_global.h"

class QHBoxLayout;

namespace KSHARED {

class KPushButton;
class KTabWidget;

// What every camera wall container shares: a tab widget with a full-screen
// button at the end of its title row, and the hand-over to whoever holds the
// wall (a tab page, or the shell's full-screen page). A subclass adds its
// tabs and then calls finishWall().
//
// A container is a process-wide object that outlives its holders: when the
// widget holding it is destroyed, it takes itself out first.
class KSHARED_EXPORT KWallCenterWt : public KBaseFullScreenFrame
{
    Q_OBJECT

public:
    KTabWidget *tabWidget() const { return m_tabWidget; }
    KPushButton *fullScreenButton() const { return m_buttonFullScreen; }

public slots:
    void slotFullScreen();
    void slotQuitFullScreen();

protected:
    // `marker` is the dynamic property the style sheet selects the wall by.
    KWallCenterWt(const char *marker, QWidget *parent);
    ~KWallCenterWt() override;

    // Opens the tab `firstTab` (which enters its page), adds the full-screen
    // button and lays the wall out.
    void finishWall(const QString &firstTab);

    void quitFullScreen() override;
    bool event(QEvent *e) override;

private:
    void createFullScreenButton();
    void connectSignalsAndSlots();

    KTabWidget *m_tabWidget = nullptr;
    QHBoxLayout *m_layout = nullptr;
    KPushButton *m_buttonFullScreen = nullptr;
    QMetaObject::Connection m_holderConnection;
};

} // namespace KSHARED

#endif
