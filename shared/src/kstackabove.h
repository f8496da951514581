#ifndef KSHARED_KSTACKABOVE_H
#define KSHARED_KSTACKABOVE_H

class QWidget;

namespace KSHARED {

// Keeps a floating window (a video overlay, a notice) above the window it
// belongs to. A window manager does that for the stays-on-top hint; without
// one (the bare X server) the hint means nothing, a window shown again keeps
// its old place in the stack, and the main window raising itself (maximise,
// full screen, restore) covers what floated over it.
//
// `floating`, while visible, is raised whenever it is shown and whenever the
// top-level window holding `anchor` is raised or shown; without an anchor,
// whenever any other top-level window of the application is raised or
// another floating window is shown. Anchorless windows end up above
// anchored ones. A window opened while an anchorless one is up (a dialog
// over a notice) is newer: it is raised above it. The watch ends with
// `floating` (or its anchor). GUI thread only.
void KeepAbove(QWidget *floating, QWidget *anchor = nullptr);

} // namespace KSHARED

#endif
