#ifndef KMODATTENDANCE_KATTENDANCEBABYFRAME_H
#define KMODATTENDANCE_KATTENDANCEBABYFRAME_H

#include "kattendancetabframe.h"

namespace MODATTENDANCE {

// The children's tab ("宝宝考勤"): the list, and the monthly and daily
// reports it opens. The list is entered on the tab's first selection.
class KAttendanceBabyListFrame;

class KAttendanceBabyFrame : public KAttendanceTabFrame
{
    Q_OBJECT

public:
    explicit KAttendanceBabyFrame(QWidget *parent = nullptr);

public slots:
    void slotBabyMontylyDetail(int kid, const QString &title, const QString &date);
    void slotBabyDailyDetail(int kid, const QString &title, const QString &date);

protected:
    void firstEnterIntoFrame() override;

private:
    KAttendanceBabyListFrame *m_list;
};

} // namespace MODATTENDANCE

#endif
