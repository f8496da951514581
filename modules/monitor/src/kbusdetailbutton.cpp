/*
 * Makes a flat, hand-cursor push button.
 */
#include "kbusdetailbutton.h"

#include <QVariant>

namespace KMODMONITOR {

KBusDetailButton::KBusDetailButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    // A dynamic property, by which a style sheet can select these buttons.
    setProperty("KBusDetailButton", true);
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

KBusDetailButton::~KBusDetailButton() = default;

} // namespace KMODMONITOR
