/*
 * Paints a flat tab button and reports presses by key. setTitleData() stores the key, and a press
 * emits it before the normal button handling. The button does not select itself: its selected
 * state changes only through setSelectedTab(), which the tab bar calls on its buttons with the
 * chosen key.
 */
#include "kmodbase/ktabitem.h"

#include <QFont>
#include <QPainter>
#include <QVariant>

namespace KMODBASE {

KTabItem::KTabItem(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    setProperty("KTabItem", true);
    setCursor(Qt::PointingHandCursor);
}

KTabItem::~KTabItem() = default;

void KTabItem::setTitleData(const QString &title, const QString &key)
{
    setText(title);
    m_roleData = key;
}

QString KTabItem::getRoleData() const
{
    return m_roleData;
}

void KTabItem::setSelectedTab(const QString &key)
{
    m_selected = (key == m_roleData);
    update();
}

void KTabItem::mousePressEvent(QMouseEvent *event)
{
    emit signalTabItemClicked(m_roleData);
    QPushButton::mousePressEvent(event);
}

void KTabItem::enterEvent(QEvent *event)
{
    QPushButton::enterEvent(event);
}

void KTabItem::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
}

void KTabItem::createTabFrames()
{
}

void KTabItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("microsoft yahei"));
    font.setWeight(50);
    font.setPixelSize(16);
    painter.setFont(font);

    // The base paintEvent is not called, so these colours and the text are the whole look; hover
    // changes nothing.
    const QColor pen(m_selected ? QStringLiteral("#418BFA") : QStringLiteral("#1F233E"));
    const QColor fill(m_selected ? QStringLiteral("#EBEDF0") : QStringLiteral("#F5F6F7"));
    painter.fillRect(rect(), fill);
    painter.setPen(pen);
    painter.drawText(QRect(31, 0, width() - 31, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace KMODBASE
