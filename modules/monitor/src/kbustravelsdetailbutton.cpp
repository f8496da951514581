/*
 * Makes a flat, hand-cursor push button for table rows.
 */
#include "kbustravelsdetailbutton.h"

#include <QVariant>

namespace KMODMONITOR {

KBusTravelsDetailButton::KBusTravelsDetailButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    // A dynamic property, so a style sheet can tell these from other push buttons.
    setProperty("KBusTravelsDetailButton", true);
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

KBusTravelsDetailButton::~KBusTravelsDetailButton() = default;

} // namespace KMODMONITOR
