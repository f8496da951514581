#ifndef KCLIENT_KWINDOWGEOMETRY_H
#define KCLIENT_KWINDOWGEOMETRY_H

#include <QRect>
#include <QSize>

namespace KCLIENT {

// Window states of the main window.
enum KWindowState { WindowNormal = 0, WindowMaximized = 1, WindowFullScreen = 2 };

// The main window's rectangle in a state: the whole screen (2), the
// available area (1), or otherwise three quarters of the available area in
// each direction (never below the minimum size), centred in it.
QRect WindowGeometryForState(int state, const QRect &screen, const QRect &available,
                             const QSize &minimum);

} // namespace KCLIENT

#endif
