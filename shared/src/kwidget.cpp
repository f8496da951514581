/*
 * Gives each widget a random UUID text, fixed at construction, and a background filled from its
 * palette, where setBackgroundColor replaces the Window colour.
 */
#include "kshared/kwidget.h"

#include <QPalette>
#include <QUuid>

namespace KSHARED {

KWidget::KWidget(QWidget *parent)
    : QWidget(parent)
    , m_uuidFlag(QUuid::createUuid().toString())
{
    setAutoFillBackground(true);
}

KWidget::~KWidget() = default;

void KWidget::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

QString KWidget::getUuidFlag() const
{
    return m_uuidFlag;
}

} // namespace KSHARED
