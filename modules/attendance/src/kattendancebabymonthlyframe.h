#ifndef KMODATTENDANCE_KATTENDANCEBABYMONTHLYFRAME_H
#define KMODATTENDANCE_KATTENDANCEBABYMONTHLYFRAME_H

#include "kattendancereportframe.h"

namespace MODATTENDANCE {

// One month of a kindergarten's children as a calendar: days attended and
// absent, and one cell per day marked "正", "缺" or "休" in the colours of
// the legend above the table.
class KAttendanceBabyMonthlyFrame : public KAttendanceReportFrame
{
    Q_OBJECT

public:
    explicit KAttendanceBabyMonthlyFrame(QWidget *parent = nullptr);

public slots:
    void slotRequestBabyAttendMonthBack(const QByteArray &bytes);

protected:
    void firstEnterIntoFrame() override;
    void search(int page) override;
    KSHARED::KFormFields exportFields() const override;

private:
    void fill(const KBabyMonthReply &reply);
};

} // namespace MODATTENDANCE

#endif
