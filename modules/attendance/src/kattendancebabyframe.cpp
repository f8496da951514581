/*
 * Ties the children's list to its reports. A click on a row's report button reaches this tab as a
 * signal with the kindergarten id, a title and a date text, and the matching slot passes them to
 * openReport, which is told the page type and an object name. The signals are connected by text,
 * so a slot renamed in the header must be renamed here as well.
 */
#include "kattendancebabyframe.h"

#include "kattendancebabydailyframe.h"
#include "kattendancebabylistframe.h"
#include "kattendancebabymonthlyframe.h"

#include "kshared/kprogressiveframe.h"

namespace MODATTENDANCE {

KAttendanceBabyFrame::KAttendanceBabyFrame(QWidget *parent)
    : KAttendanceTabFrame(30, parent)
    , m_list(new KAttendanceBabyListFrame(nullptr))
{
    stack()->setDefaultFrame(m_list);
    connect(m_list, SIGNAL(signalMonthly(int, const QString &, const QString &)), this,
            SLOT(slotBabyMontylyDetail(int, const QString &, const QString &)));
    connect(m_list, SIGNAL(signalDaily(int, const QString &, const QString &)), this,
            SLOT(slotBabyDailyDetail(int, const QString &, const QString &)));
}

void KAttendanceBabyFrame::firstEnterIntoFrame()
{
    m_list->enterFrame();
}

void KAttendanceBabyFrame::slotBabyMontylyDetail(int kid, const QString &title, const QString &date)
{
    openReport<KAttendanceBabyMonthlyFrame>(kid, title, date, "babyMonthlyFrame");
}

void KAttendanceBabyFrame::slotBabyDailyDetail(int kid, const QString &title, const QString &date)
{
    openReport<KAttendanceBabyDailyFrame>(kid, title, date, "babyDailyFrame");
}

} // namespace MODATTENDANCE
