#ifndef KSHARED_KCALLOUT_H
#define KSHARED_KCALLOUT_H

#include "kshared/kshared_global.h"

#include <QFont>
#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace QtCharts {
class QChart;
}

namespace KSHARED {

// A text bubble on a chart: a rounded, semi-transparent box with white text
// at an anchor point, which the left mouse button can drag. Set the text and
// the anchor, then call updateGeometry (again after every anchor change).
class KSHARED_EXPORT KCallout : public QGraphicsItem
{
public:
    explicit KCallout(QtCharts::QChart *chart);
    ~KCallout() override;

    void setText(const QString &text);
    void setAnchor(QPointF point);
    void updateGeometry();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QString text() const;
    QRectF textRect() const;
    QRectF bubbleRect() const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QtCharts::QChart *m_chart;
    QString m_text;
    QRectF m_textRect;
    QRectF m_rect;
    QPointF m_anchor;
    QFont m_font;
};

} // namespace KSHARED

#endif
