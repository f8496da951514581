/*
 * Works out the main window's rectangle from the given state and sizes alone, without touching a
 * window.
 */
#include "kwindowgeometry.h"

#include <algorithm>

namespace KCLIENT {

QRect WindowGeometryForState(int state, const QRect &screen, const QRect &available,
                             const QSize &minimum)
{
    if (state == WindowFullScreen)
        return screen;
    if (state == WindowMaximized)
        return available;
    // Quarter first, then three of them: 1366 gives 1023, not 1024.
    const int width = std::max(minimum.width(), available.width() / 4 * 3);
    const int height = std::max(minimum.height(), available.height() / 4 * 3);
    // With 1366 x 728 available at (0, 0) and a smaller minimum, 1023 x 546 lands at (171, 91).
    return QRect(available.left() + (available.width() - width) / 2,
                 available.top() + (available.height() - height) / 2, width, height);
}

} // namespace KCLIENT
