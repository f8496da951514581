#include "kshared/ktablewidgethorizontalheaderview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace KSHARED {

namespace {
const int kCheckIconSize = 20;
} // namespace

KTableWidgetHorizontalHeaderView::KTableWidgetHorizontalHeaderView(Qt::Orientation orientation,
                                                                   QWidget *parent)
    : QHeaderView(orientation, parent)
{
    setHighlightSections(false);
    setMouseTracking(true);
    setSectionsClickable(true);
}

KTableWidgetHorizontalHeaderView::~KTableWidgetHorizontalHeaderView() = default;

void KTableWidgetHorizontalHeaderView::setCheckable(bool checkable)
{
    m_checkable = checkable;
    updateSection(0);
}

bool KTableWidgetHorizontalHeaderView::isCheckable() const
{
    return m_checkable;
}

void KTableWidgetHorizontalHeaderView::setChecked(bool checked)
{
    m_checked = checked;
    updateSection(0);
}

Qt::CheckState KTableWidgetHorizontalHeaderView::checkState() const
{
    if (m_partialSeen && m_partialNow)
        return Qt::PartiallyChecked;
    return m_checked ? Qt::Checked : Qt::Unchecked;
}

void KTableWidgetHorizontalHeaderView::slotStateChanged(const Qt::CheckState &state)
{
    if (state == Qt::PartiallyChecked) {
        m_partialSeen = true;
        m_partialNow = true;
    } else {
        m_partialNow = false;
    }
    m_checked = state != Qt::Unchecked;
    updateSection(0);
}

void KTableWidgetHorizontalHeaderView::mousePressEvent(QMouseEvent *e)
{
    if ((e->buttons() & Qt::LeftButton) && logicalIndexAt(e->pos()) == 0) {
        m_pressed = true;
        return;
    }
    QHeaderView::mousePressEvent(e);
}

void KTableWidgetHorizontalHeaderView::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_pressed) {
        if (m_partialSeen && m_partialNow) {
            // From partly checked a click checks every row.
            m_checked = true;
            m_partialNow = false;
        } else {
            m_checked = !m_checked;
        }
        updateSection(0);
        m_pressed = false;
        emit signalStateChanged(m_checked ? Qt::Checked : Qt::Unchecked);
        return;
    }
    m_pressed = false;
    QHeaderView::mouseReleaseEvent(e);
}

void KTableWidgetHorizontalHeaderView::paintSection(QPainter *painter, const QRect &rect,
                                                    int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0 || !m_checkable)
        return;

    QStyleOptionButton option;
    option.initFrom(this);
    if (m_partialSeen && m_partialNow)
        option.state = QStyle::State_NoChange;
    else
        option.state = m_checked ? QStyle::State_On : QStyle::State_Off;
    // Drawn at its icon size in the middle of the section: styles that
    // scale the indicator to the rectangle would fill the whole section.
    option.iconSize = QSize(kCheckIconSize, kCheckIconSize);
    option.rect = QRect(QPoint(0, 0), option.iconSize);
    option.rect.moveCenter(rect.center());
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter);
}

} // namespace KSHARED
