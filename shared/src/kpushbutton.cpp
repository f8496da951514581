/*
 * A push button that shows the pointing-hand cursor.
 */
#include "kshared/kpushbutton.h"

namespace KSHARED {

KPushButton::KPushButton(QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

KPushButton::~KPushButton() = default;

} // namespace KSHARED
