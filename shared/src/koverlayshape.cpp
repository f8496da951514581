/*
 * Finds out whether translucent windows are really see-through and, where they are not, cuts an
 * overlay's mask down to its visible parts. A forced answer goes before the display's answer,
 * which is kept for the life of the process. The mask follows the geometry of the moment, so
 * ShapeOverlay has to run again after a change of text or layout.
 */
#include "koverlayshape.h"

#include <QGuiApplication>
#include <QLabel>
#include <QRegion>
#include <QWidget>

#include <atomic>

#ifdef KSHARED_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace KSHARED {

namespace {

// A negative value means not forced.
std::atomic<int> g_forced{-1};

bool askDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#ifdef KSHARED_HAVE_XCB
    // A compositing manager owns the selection "_NET_WM_CM_S<screen>".
    int screen = 0;
    // A short-lived connection of its own; it also fills in the default screen number, so screen 0
    // asks for "_NET_WM_CM_S0".
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    bool owned = false;
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // separately.
    if (c && !xcb_connection_has_error(c)) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
                c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_NONE;
            free(owner);
            free(atom);
        }
    }
    if (c)
        xcb_disconnect(c);
    return owned;
#else
    // Without XCB the compositor cannot be asked for, so overlays on X11 are cut to shape.
    return false;
#endif
}

} // namespace

bool OverlayTranslucencyWorks()
{
    const int forced = g_forced.load();
    if (forced >= 0)
        return forced != 0;
    // Reached only when nothing is forced, so a forced value also works after this answer is
    // cached.
    static const bool works = askDisplay();
    return works;
}

void SetOverlayTranslucencyForTest(int works)
{
    g_forced.store(works);
}

void ShapeOverlay(QWidget *overlay, const QList<QWidget *> &parts)
{
    if (!overlay)
        return;
    if (OverlayTranslucencyWorks()) {
        if (!overlay->mask().isEmpty())
            overlay->clearMask();
        return;
    }
    QRegion shape;
    for (QWidget *w : parts) {
        // Visibility is taken relative to the overlay, so the shape is also right while the
        // overlay itself is still hidden.
        if (!w || !w->isVisibleTo(overlay))
            continue;
        QRect r(w->mapTo(overlay, QPoint(0, 0)), w->size());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            // Only the text itself, not the label's whole band.
            QRect text = label->fontMetrics().boundingRect(r, int(label->alignment()),
                                                            label->text());
            // Two pixels are added around the text and then clipped to the label: text 40 wide at
            // x 50 becomes 44 wide at x 48.
            r = text.adjusted(-2, -2, 2, 2) & r;
        }
        shape += r;
    }
    // An empty region would mean "no mask": keep one pixel outside the
    // window instead, so nothing of it is drawn.
    if (shape.isEmpty())
        shape = QRegion(-1, -1, 1, 1);
    if (overlay->mask() != shape)
        overlay->setMask(shape);
}

} // namespace KSHARED
