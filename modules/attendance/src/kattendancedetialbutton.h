#ifndef KMODATTENDANCE_KATTENDANCEDETIALBUTTON_H
#define KMODATTENDANCE_KATTENDANCEDETIALBUTTON_H

#include <QPushButton>
#include <QVariant>

namespace MODATTENDANCE {

// A report button of a list row: the kindergarten it belongs to and the
// title of the report it opens. The page finds it through sender().
class KAttendanceDetialButton : public QPushButton
{
    Q_OBJECT

public:
    KAttendanceDetialButton(const QString &text, QWidget *parent = nullptr)
        : QPushButton(text, parent)
    {
        // The style sheet draws the list buttons of both tabs alike.
        setProperty("KAttendanceTeacherDetialButton", true);
        setAutoDefault(false);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    int kid = -1;
    QString title;
};

} // namespace MODATTENDANCE

#endif
