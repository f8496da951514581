#ifndef KSHARED_KBASEFULLSCREENFRAME_H
#define KSHARED_KBASEFULLSCREENFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>

namespace KCLIENT {
class KClientMainFrame;
}

namespace KSHARED {

// Base of the widgets the client shell can lend to its full-screen page
// (camera walls, the single-camera view). The shell emits
// signalQuitFullScreen() on the widget and calls quitFullScreen() when full
// screen ends.
class KSHARED_EXPORT KBaseFullScreenFrame : public QFrame
{
    Q_OBJECT
    friend class KCLIENT::KClientMainFrame;

public:
    explicit KBaseFullScreenFrame(QWidget *parent = nullptr);
    ~KBaseFullScreenFrame() override;

signals:
    // A subclass asks the shell to show `widget` full screen.
    void signalFullScreen(QWidget *widget);
    void signalQuitFullScreen();

protected:
    virtual void quitFullScreen() = 0;
};

} // namespace KSHARED

#endif
