#include "kstackabove.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace KSHARED {

namespace {

// One filter on the application for every floating window: it sees the
// raise of any top-level window (QWidget::raise sends ZOrderChange after it
// restacked the native window) and the show of a floating one.
class StackKeeper : public QObject
{
public:
    explicit StackKeeper(QObject *parent)
        : QObject(parent)
    {
    }

    void add(QWidget *floating, QWidget *anchor)
    {
        prune();
        for (Entry &e : m_entries) {
            if (e.floating == floating) {
                e.anchor = anchor;
                e.anchored = anchor != nullptr;
                return;
            }
        }
        m_entries.append({floating, anchor, anchor != nullptr});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::ZOrderChange)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Menus, lists and tips open above whatever they belong to (a
        // floating window among them): they raise nothing over themselves.
        const Qt::WindowType kind = widget->windowType();
        if (widget->isWindow() && kind != Qt::Popup && kind != Qt::ToolTip)
            restack(widget, type == QEvent::Show);
        return false;
    }

private:
    struct Entry
    {
        QPointer<QWidget> floating;
        QPointer<QWidget> anchor;
        bool anchored;
    };

    void prune()
    {
        for (int i = m_entries.size() - 1; i >= 0; --i) {
            const Entry &e = m_entries.at(i);
            if (!e.floating || (e.anchored && !e.anchor))
                m_entries.removeAt(i);
        }
    }

    // `top` was raised, or shown when `shown`.
    void restack(QWidget *top, bool shown)
    {
        // Each raise below sends ZOrderChange again.
        if (m_busy)
            return;
        m_busy = true;
        prune();
        // A raise runs other filters, which may add floating windows.
        const QList<Entry> entries = m_entries;
        bool topFloats = false;
        bool anchorlessUp = false;
        for (const Entry &e : entries) {
            if (e.floating == top)
                topFloats = true;
            if (!e.anchored && e.floating && e.floating->isVisible())
                anchorlessUp = true;
        }
        // A window opened while a notice floats is newer than the notice and
        // goes above it, as a window manager would put it. Shown again, a
        // window would otherwise keep its old place, under the notice.
        if (shown && !topFloats && anchorlessUp)
            top->raise();
        for (const Entry &e : entries) {
            if (!e.anchored || !e.floating || !e.anchor || !e.floating->isVisible())
                continue;
            if ((shown && e.floating == top) || e.anchor->window() == top)
                e.floating->raise();
        }
        for (const Entry &e : entries) {
            if (e.anchored || !e.floating || !e.floating->isVisible())
                continue;
            // A shown window (not yet mapped) counts as visible here. Only a
            // raise of another window, or the show of a floating one (itself,
            // or an overlay that must stay under it), lifts it.
            if (shown ? topFloats : e.floating != top)
                e.floating->raise();
        }
        m_busy = false;
    }

    QList<Entry> m_entries;
    bool m_busy = false;
};

StackKeeper *keeper()
{
    static QPointer<StackKeeper> instance;
    QCoreApplication *app = QCoreApplication::instance();
    if (instance.isNull() && app != nullptr) {
        instance = new StackKeeper(app);
        app->installEventFilter(instance);
    }
    return instance.data();
}

} // namespace

void KeepAbove(QWidget *floating, QWidget *anchor)
{
    if (floating == nullptr)
        return;
    if (StackKeeper *k = keeper())
        k->add(floating, anchor);
}

} // namespace KSHARED
