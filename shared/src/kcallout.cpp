/*
 * Draws a rounded, translucent text bubble on a chart and lets the user drag it with the left
 * button. setText() measures the text and derives the bubble from it. setAnchor() only stores a
 * point; the item moves there when updateGeometry() runs.
 */
#include "kshared/kcallout.h"

#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtCharts/QChart>

namespace KSHARED {

namespace {
const qreal kBubbleMargin = 5;
const qreal kCornerRadius = 5;
const qreal kMeasureBox = 150;
} // namespace

KCallout::KCallout(QtCharts::QChart *chart)
    : QGraphicsItem(chart)
    , m_chart(chart)
{
    m_font.setFamily(QStringLiteral("microsoft yahei"));
}

KCallout::~KCallout() = default;

void KCallout::setText(const QString &text)
{
    m_text = text;
    const QFontMetricsF metrics(m_font);
    m_textRect = metrics.boundingRect(QRectF(0, 0, kMeasureBox, kMeasureBox), Qt::AlignLeft, m_text);
    // Centred on the item's origin, beginning half a text height below it.
    m_textRect.translate(-m_textRect.width() / 2, m_textRect.height() / 2);
    // The scene must be told while boundingRect() still gives the old bounds, or its index goes
    // stale.
    prepareGeometryChange();
    // A text measured as 40 by 16 lies at x -20..20 and y 8..24, so the bubble covers -25..25 by
    // 3..29.
    m_rect = m_textRect.adjusted(-kBubbleMargin, -kBubbleMargin, kBubbleMargin, kBubbleMargin);
}

void KCallout::setAnchor(QPointF point)
{
    m_anchor = point;
}

void KCallout::updateGeometry()
{
    prepareGeometryChange();
    setPos(m_anchor);
}

QString KCallout::text() const
{
    return m_text;
}

QRectF KCallout::textRect() const
{
    return m_textRect;
}

QRectF KCallout::bubbleRect() const
{
    return m_rect;
}

QRectF KCallout::boundingRect() const
{
    QRectF rect;
    rect.setLeft(qMin(m_rect.left(), m_anchor.x()));
    rect.setRight(qMax(m_rect.right(), m_anchor.x()));
    rect.setTop(qMin(m_rect.top(), m_anchor.y()));
    rect.setBottom(qMax(m_rect.bottom(), m_anchor.y()));
    return rect;
}

void KCallout::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPainterPath path;
    path.addRoundedRect(m_rect, kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    QFont font = painter->font();
    font.setFamily(QStringLiteral("microsoft yahei"));
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#FFFFFF")));
    painter->setBrush(QColor(76, 76, 76, 76));
    painter->drawPath(path);
    painter->drawText(m_textRect, m_text);
}

void KCallout::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting the press makes this item the mouse grabber; without that no move events would
    // follow.
    event->setAccepted(true);
}

void KCallout::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        // The offset is in item coordinates: an item at (100,50), grabbed at (5,5) with the
        // pointer now at (15,8), moves to (110,53).
        setPos(mapToParent(event->pos() - event->buttonDownPos(Qt::LeftButton)));
        event->setAccepted(true);
    } else {
        event->setAccepted(false);
    }
}

} // namespace KSHARED
