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
    void slotButtonSearch();
    void slotPageChanged(int page);
    void slotButtonExport();
    void slotExportBack(const QString &path);
protected:
    void firstEnterIntoFrame() override;

private:
    void search(int page);
};

} // namespace MODATTENDANCE

#endif
