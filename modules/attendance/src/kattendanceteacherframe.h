#ifndef KMODATTENDANCE_KATTENDANCETEACHERFRAME_H
#define KMODATTENDANCE_KATTENDANCETEACHERFRAME_H

#include "kattendancetabframe.h"

namespace MODATTENDANCE {

// The teachers' tab ("教师考勤"): the list, and the monthly and daily
// reports it opens. The list is entered on the tab's first selection.
class KAttendanceTeacherListFrame;

class KAttendanceTeacherFrame : public KAttendanceTabFrame
{
    Q_OBJECT

public:
    explicit KAttendanceTeacherFrame(QWidget *parent = nullptr);

public slots:
    void slotTeacherMonthlyDetail(int kid, const QString &title, const QString &date);
    void slotTeacherDailyDetail(int kid, const QString &title, const QString &date);

protected:
    void firstEnterIntoFrame() override;

private:
    KAttendanceTeacherListFrame *m_list;
};

} // namespace MODATTENDANCE

#endif
