/*
 * Declares the children's variant of the attendance list, adding to the base class only a
 * constructor and the slot that receives its replies.
 */
#ifndef KMODATTENDANCE_KATTENDANCEBABYLISTFRAME_H
#define KMODATTENDANCE_KATTENDANCEBABYLISTFRAME_H

#include "kattendancelistframe.h"

namespace MODATTENDANCE {

// The children's list ("宝宝考勤").
class KAttendanceBabyListFrame : public KAttendanceListFrame
{
    Q_OBJECT

public:
    explicit KAttendanceBabyListFrame(QWidget *parent = nullptr);

public slots:
    void slotRequestBabyAttendListBack(const QByteArray &bytes);
};

} // namespace MODATTENDANCE

#endif
