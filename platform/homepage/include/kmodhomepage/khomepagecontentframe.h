#ifndef KMODHOMEPAGE_KHOMEPAGECONTENTFRAME_H
#define KMODHOMEPAGE_KHOMEPAGECONTENTFRAME_H

#include "kmodhomepage/kmodhomepage_global.h"

#include "kshared/kbasefullscreenframe.h"
#include "kshared/ksingleton.h"

#include <QFrame>

namespace KMODHOMEPAGE {

// The home page: the overview title and a button that asks the main window
// to show the page full screen. A full-screen frame, so the main window
// gives it back when full screen ends.
class KMODHOMEPAGE_EXPORT KHomePageContentFrame : public KSHARED::KBaseFullScreenFrame,
                                                  public KSHARED::KSingleton<KHomePageContentFrame>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KHomePageContentFrame>;

signals:
    void signalFullScreen();

protected:
    void quitFullScreen() override;

private:
    explicit KHomePageContentFrame(QWidget *parent);
    ~KHomePageContentFrame() override;
};

} // namespace KMODHOMEPAGE

extern template class KSHARED::KSingleton<KMODHOMEPAGE::KHomePageContentFrame>;

#endif
