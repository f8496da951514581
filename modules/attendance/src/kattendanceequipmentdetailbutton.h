/*
 * A flat button that carries its row's kindergarten id and title, so that one clicked slot can
 * serve every row by reading them from the sender.
 */
#ifndef KMODATTENDANCE_KATTENDANCEEQUIPMENTDETAILBUTTON_H
#define KMODATTENDANCE_KATTENDANCEEQUIPMENTDETAILBUTTON_H

#include <QPushButton>
#include <QVariant>

namespace MODATTENDANCE {

// The "查看详情" button of a device list row.
class KAttendanceEquipmentDetailButton : public QPushButton
{
    Q_OBJECT

public:
    KAttendanceEquipmentDetailButton(const QString &text, QWidget *parent = nullptr)
        : QPushButton(text, parent)
    {
        setProperty("KAttendanceEquipmentDetailButton", true);
        setAutoDefault(false);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }

    // Stays -1 until the list assigns the row's id.
    int kid = -1;
    QString title;
};

} // namespace MODATTENDANCE

#endif
