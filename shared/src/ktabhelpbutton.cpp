#include "kshared/ktabhelpbutton.h"

#include <QVariant>

namespace KSHARED {

KTabHelpButton::KTabHelpButton(QWidget *parent)
    : QPushButton(parent)
{
    setProperty("KTabHelpButton", true);
    setCursor(Qt::PointingHandCursor);
}

KTabHelpButton::~KTabHelpButton() = default;

void KTabHelpButton::setHelpWidget(QWidget *widget)
{
    m_helpWidget = widget;
}

QWidget *KTabHelpButton::helpWidget() const
{
    return m_helpWidget;
}

void KTabHelpButton::enterEvent(QEvent *e)
{
    if (m_helpWidget != nullptr) {
        // The title row sits at the tab widget's top-left corner, so the
        // point in the row's coordinates is also one in the tab widget's.
        const QPoint corner = mapToParent(rect().bottomRight());
        m_helpWidget->move(corner);
        m_helpWidget->show();
        m_helpWidget->raise();
    }
    QPushButton::enterEvent(e);
}

void KTabHelpButton::leaveEvent(QEvent *e)
{
    if (m_helpWidget != nullptr)
        m_helpWidget->hide();
    QPushButton::leaveEvent(e);
}

} // namespace KSHARED
