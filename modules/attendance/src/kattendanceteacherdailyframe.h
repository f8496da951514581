#ifndef KMODATTENDANCE_KATTENDANCETEACHERDAILYFRAME_H
#define KMODATTENDANCE_KATTENDANCETEACHERDAILYFRAME_H

#include "kattendancereportframe.h"

namespace MODATTENDANCE {

// One day of a kindergarten's teachers: required hours, first and last
// punch and status per teacher. The first entry loads the class filter and
// shows page 1 at once.
class KAttendanceTeacherDailyFrame : public KAttendanceReportFrame
{
    Q_OBJECT

public:
    explicit KAttendanceTeacherDailyFrame(QWidget *parent = nullptr);

public slots:
    void slotRequestTeacherAttendDayBack(const QByteArray &bytes);


protected:
    void firstEnterIntoFrame() override;
    void search(int page) override;
    KSHARED::KFormFields exportFields() const override;
};

} // namespace MODATTENDANCE

#endif
