#ifndef KSHARED_KOVERLAYSHAPE_H
#define KSHARED_KOVERLAYSHAPE_H

#include <QList>

class QWidget;

namespace KSHARED {

// True when translucent windows are drawn see-through: not on X11, or on X11
// with a compositing manager. Asked once per process.
bool OverlayTranslucencyWorks();
// Test seam: -1 asks the display again, 0 or 1 fixes the answer.
void SetOverlayTranslucencyForTest(int works);

// Without a compositor a translucent overlay is drawn opaque black over the
// video, so its shape is cut down to the visible parts (buttons, labels with
// text); with one the shape is left whole.
void ShapeOverlay(QWidget *overlay, const QList<QWidget *> &parts);

} // namespace KSHARED

#endif
