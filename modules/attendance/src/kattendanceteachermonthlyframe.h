#ifndef KMODATTENDANCE_KATTENDANCETEACHERMONTHLYFRAME_H
#define KMODATTENDANCE_KATTENDANCETEACHERMONTHLYFRAME_H

#include "kattendancereportframe.h"

namespace MODATTENDANCE {

// One month of a kindergarten's teachers: the counters of each teacher.
// The first entry shows page 1.
class KAttendanceTeacherMonthlyFrame : public KAttendanceReportFrame
{
    Q_OBJECT

public:
    explicit KAttendanceTeacherMonthlyFrame(QWidget *parent = nullptr);

public slots:
    void slotRequestTeacherAttendMonthBack(const QByteArray &bytes);

protected:
    void firstEnterIntoFrame() override;
    void search(int page) override;
    KSHARED::KFormFields exportFields() const override;
};

} // namespace MODATTENDANCE

#endif
