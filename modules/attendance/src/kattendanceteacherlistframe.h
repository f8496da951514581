/*
 * Declares the teachers' variant of the shared list frame, which adds only a constructor and the
 * slot that receives its replies.
 */
#ifndef KMODATTENDANCE_KATTENDANCETEACHERLISTFRAME_H
#define KMODATTENDANCE_KATTENDANCETEACHERLISTFRAME_H

#include "kattendancelistframe.h"

namespace MODATTENDANCE {

// The teachers' list ("教师考勤").
class KAttendanceTeacherListFrame : public KAttendanceListFrame
{
    Q_OBJECT

public:
    explicit KAttendanceTeacherListFrame(QWidget *parent = nullptr);

public slots:
    void slotRequestTeacherAttendListBack(const QByteArray &bytes);
};

} // namespace MODATTENDANCE

#endif
