/*
 * Keeps the row's id for whoever handles the click and switches on the named style property, the
 * flat look and the hand cursor.
 */
#include "kinforowbutton.h"

#include <QVariant>

namespace KMODINFO {

KInfoRowButton::KInfoRowButton(int id, const char *styleProperty, QWidget *parent)
    : QPushButton(QStringLiteral("查看详情"), parent)
    , m_id(id)
{
    setProperty(styleProperty, true);
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

KInfoRowButton::~KInfoRowButton() = default;

} // namespace KMODINFO
