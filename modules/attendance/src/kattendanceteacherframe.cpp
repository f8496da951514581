/*
 * Connects the teachers' list to the two reports that can be opened from it. The list is the
 * stack's default frame, and its two signals carry a kindergarten id, a title and a date. The
 * matching slot passes these on unchanged to openReport, whose template argument picks the report
 * class.
 */
#include "kattendanceteacherframe.h"

#include "kattendanceteacherdailyframe.h"
#include "kattendanceteacherlistframe.h"
#include "kattendanceteachermonthlyframe.h"

#include "kshared/kprogressiveframe.h"

namespace MODATTENDANCE {

KAttendanceTeacherFrame::KAttendanceTeacherFrame(QWidget *parent)
    : KAttendanceTabFrame(15, parent)
    , m_list(new KAttendanceTeacherListFrame(nullptr))
{
    stack()->setDefaultFrame(m_list);
    // Connected by text, so a changed parameter list in the signal or slot shows up only at run
    // time.
    connect(m_list, SIGNAL(signalMonthly(int, const QString &, const QString &)), this,
            SLOT(slotTeacherMonthlyDetail(int, const QString &, const QString &)));
    connect(m_list, SIGNAL(signalDaily(int, const QString &, const QString &)), this,
            SLOT(slotTeacherDailyDetail(int, const QString &, const QString &)));
}

void KAttendanceTeacherFrame::firstEnterIntoFrame()
{
    m_list->enterFrame();
}

void KAttendanceTeacherFrame::slotTeacherMonthlyDetail(int kid, const QString &title, const QString &date)
{
    openReport<KAttendanceTeacherMonthlyFrame>(kid, title, date, "monthlyDetail");
}

void KAttendanceTeacherFrame::slotTeacherDailyDetail(int kid, const QString &title, const QString &date)
{
    openReport<KAttendanceTeacherDailyFrame>(kid, title, date, "dailyDetail");
}

} // namespace MODATTENDANCE
