/*
 * Places items left to right at their size hints and starts a new row when the next item would
 * pass the right edge. doLayout does the work for both callers: heightForWidth runs it only to
 * measure, setGeometry runs it to move the items, so the height reported follows the same wrapping
 * as the placement. Spacing comes from the constructor's value, else from the parent, else from
 * the item's style. The layout owns the entries of m_items until takeAt hands one out.
 */
#include "kshared/kflowlayout.h"

#include <QApplication>
#include <QWidget>

namespace KSHARED {

namespace {

// The style that gives an item's spacing: its widget's, or the
// application's for an item without a widget.
QStyle *itemStyle(QLayoutItem *item)
{
    QWidget *widget = item->widget();
    return widget != nullptr ? widget->style() : QApplication::style();
}

} // namespace

KFlowLayout::KFlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

// Without a parent, for a layout that will be nested in another one. A negative margin leaves the
// default margins in place; a negative spacing is looked up at layout time.
KFlowLayout::KFlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

KFlowLayout::~KFlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. Deleting a layout item does
    // not delete the widget it manages.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int KFlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem *KFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *KFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int KFlowLayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int KFlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

Qt::Orientations KFlowLayout::expandingDirections() const
{
    return {};
}

bool KFlowLayout::hasHeightForWidth() const
{
    return true;
}

int KFlowLayout::heightForWidth(int width) const
{
    // A height of 0 will do here: only the width decides where rows break.
    return doLayout(QRect(0, 0, width, 0), true);
}

void KFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize KFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize KFlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    // The uniform margin, as QLayout::margin() gives it: -1 when the four
    // margins differ.
    const QMargins m = contentsMargins();
    const int margin = (m.left() == m.top() && m.top() == m.right() && m.right() == m.bottom()) ? m.left() : -1;
    size += QSize(2 * margin, 2 * margin);
    return size;
}

int KFlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(+left, +top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    for (QLayoutItem *item : m_items) {
        int spaceX = horizontalSpacing();
        // -1 means neither the constructor nor the parent gave a value, so the style is asked for
        // its gap between two push buttons.
        if (spaceX == -1)
            spaceX = itemStyle(item)->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                                    Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1)
            spaceY = itemStyle(item)->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                                    Qt::Vertical);
        const QSize hint = item->sizeHint();
        // In an area 100 wide from x = 0, with items 40 wide and a spacing of 10, the second item
        // ends at 90 and stays; the third would end at 140 and wraps. The spacing is taken off in
        // the test because a row needs none after its last item.
        int nextX = x + hint.width() + spaceX;
        // The first item of a row stays in it, however wide it is.
        if (nextX - spaceX > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added.
    return y + lineHeight - rect.y() + bottom;
}

int KFlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject *parentObject = parent();
    if (parentObject == nullptr)
        return -1;
    // The parent of a QLayout is either a widget or another layout, which is what makes the final
    // cast valid.
    if (parentObject->isWidgetType()) {
        auto *parentWidget = static_cast<QWidget *>(parentObject);
        return parentWidget->style()->pixelMetric(pm, nullptr, parentWidget);
    }
    return static_cast<QLayout *>(parentObject)->spacing();
}

} // namespace KSHARED
