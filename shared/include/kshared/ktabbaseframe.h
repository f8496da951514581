#ifndef KSHARED_KTABBASEFRAME_H
#define KSHARED_KTABBASEFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>

namespace KSHARED {

// A page of the horizontal tab widget (KTabWidget), which calls enterFrame
// and leaveFrame when its tabs are clicked. The page's first entry runs
// firstEnterIntoFrame() before enterIntoFrame(); that is where pages start
// their first requests. Show, hide, activate and deactivate events are also
// reported as signals, before the frame handles them.
class KSHARED_EXPORT KTabBaseFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KTabBaseFrame(QWidget *parent = nullptr);
    ~KTabBaseFrame() override;

    void enterFrame();
    void leaveFrame();

signals:
    void signalFrameHide();
    void signalFrameShow();
    void signalFrameActivate();
    void signalFrameDeactivate();

protected:
    virtual void enterIntoFrame() = 0;
    virtual void leaveFromFrame() = 0;
    virtual void firstEnterIntoFrame();

    bool event(QEvent *e) override;

private:
    bool m_firstEnter = true;
};

} // namespace KSHARED

#endif
