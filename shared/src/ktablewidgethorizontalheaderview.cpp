/*
 * Draws a table header whose section 0 can carry a three-state check box, and shortens titles too
 * wide for their section. A click on section 0 changes the state and emits signalStateChanged,
 * while slotStateChanged takes the rows' state back without emitting, so the two directions do not
 * loop. Painting and width measuring share sectionOption and textRoom, so the width from
 * wholeTextWidth is what paintSection needs to show a title whole.
 */
#include "kshared/ktablewidgethorizontalheaderview.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include <cmath>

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

// Partial wins over m_checked, which is also true while only some rows are checked.
Qt::CheckState KTableWidgetHorizontalHeaderView::checkState() const
{
    if (m_partialSeen && m_partialNow)
        return Qt::PartiallyChecked;
    return m_checked ? Qt::Checked : Qt::Unchecked;
}

// Also runs during a header click, as each row's box reports back. With three unchecked rows,
// checking them reports partial, partial, then checked, so the header ends up checked.
// m_partialSeen stays set after the first partial report; from then on m_partialNow decides.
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
        // The base class never sees this press, so m_pressed tells the release handler to keep the
        // matching release from it too.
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
        // Emitted last, because a directly connected receiver can call slotStateChanged before
        // this returns; the click's own changes must already be in place.
        emit signalStateChanged(m_checked ? Qt::Checked : Qt::Unchecked);
        return;
    }
    m_pressed = false;
    QHeaderView::mouseReleaseEvent(e);
}

// Describes a section to the style for a given rectangle, which need not be the section's real
// one: wholeTextWidth passes a made-up width. Colours, icon and alignment come from the model,
// with the header's defaults where it gives none.
QStyleOptionHeader KTableWidgetHorizontalHeaderView::sectionOption(const QRect &rect,
                                                                   int logicalIndex) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        opt.state |= QStyle::State_Active;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                       : QStyleOptionHeader::SortUp;
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.orientation = orientation();
    const QAbstractItemModel *m = model();
    const QVariant alignment = m->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
    opt.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
    opt.iconAlignment = Qt::AlignVCenter;
    opt.text = m->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = m->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    opt.icon = qvariant_cast<QIcon>(decoration);
    // The model may supply the decoration as a pixmap, which does not convert to an icon above.
    if (opt.icon.isNull())
        opt.icon = qvariant_cast<QPixmap>(decoration);
    const QVariant foreground = m->headerData(logicalIndex, orientation(), Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>())
        opt.palette.setBrush(QPalette::ButtonText, qvariant_cast<QBrush>(foreground));
    const QVariant background = m->headerData(logicalIndex, orientation(), Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) {
        opt.palette.setBrush(QPalette::Button, qvariant_cast<QBrush>(background));
        opt.palette.setBrush(QPalette::Window, qvariant_cast<QBrush>(background));
    }
    int first = -1;
    int last = -1;
    // The ends are sought in visual order among shown sections, since sections can be moved or
    // hidden. With four sections and the first hidden, first is 1 and last is 3.
    for (int visual = 0; visual < count(); ++visual) {
        if (isSectionHidden(this->logicalIndex(visual)))
            continue;
        if (first < 0)
            first = visual;
        last = visual;
    }
    const int visual = visualIndex(logicalIndex);
    // In a right-to-left layout the first visual section lies at the right edge, so the two end
    // positions swap.
    const bool reverse = orientation() == Qt::Horizontal && isRightToLeft();
    if (visual == first && visual == last)
        opt.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == first)
        opt.position = reverse ? QStyleOptionHeader::End : QStyleOptionHeader::Beginning;
    else if (visual == last)
        opt.position = reverse ? QStyleOptionHeader::Beginning : QStyleOptionHeader::End;
    else
        opt.position = QStyleOptionHeader::Middle;
    opt.selectedPosition = QStyleOptionHeader::NotAdjacent;
    return opt;
}

int KTableWidgetHorizontalHeaderView::textRoom(const QStyleOptionHeader &opt) const
{
    // The style decides how much of the section its label gets, so margins are asked for and not
    // assumed.
    return style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this).width();
}

int KTableWidgetHorizontalHeaderView::wholeTextWidth(int logicalIndex) const
{
    // The 1000 pixels are only a probe: the section width minus its label room gives the style's
    // margins, whatever the current column width.
    const QStyleOptionHeader opt = sectionOption(QRect(0, 0, 1000, height()), logicalIndex);
    if (opt.text.isEmpty())
        return 0;
    const qreal text = QFontMetricsF(font()).horizontalAdvance(opt.text);
    // Rounded up so that a fraction of a pixel does not cause shortening. A text of 61.3 with a
    // label room of 992 gives 62 + 1000 - 992 = 70.
    return int(std::ceil(text)) + opt.rect.width() - textRoom(opt);
}

void KTableWidgetHorizontalHeaderView::paintSection(QPainter *painter, const QRect &rect,
                                                    int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    // Drawn as the base class draws a section, but a text wider than its
    // label area is shortened with "…": the style centres it and would cut
    // it at both ends, so that its first characters read as others.
    QStyleOptionHeader opt = sectionOption(rect, logicalIndex);
    const QFontMetricsF metrics(font());
    const int room = textRoom(opt);
    if (metrics.horizontalAdvance(opt.text) > room)
        opt.text = metrics.elidedText(opt.text, Qt::ElideRight, room);
    // A textured background brush then starts at the section's own corner.
    if (model()->headerData(logicalIndex, orientation(), Qt::BackgroundRole).canConvert<QBrush>())
        painter->setBrushOrigin(opt.rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    // Restored before the check box is drawn, so the changed brush origin does not carry over to
    // it.
    painter->restore();
    // The box goes on top of the finished section, and on logical section 0 wherever that is
    // displayed.
    if (logicalIndex != 0 || !m_checkable)
        return;

    QStyleOptionButton option;
    option.initFrom(this);
    // Same test as checkState, so the drawn box and the reported state agree.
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
