/*
 * Asks the server for one month of teacher counters and puts the answer into the report table. The
 * month filter is posted as yyyy-MM, and the reply slot refills the table and pager. Searching and
 * exporting build separate forms, which treat a missing kindergarten id differently.
 */
#include "kattendanceteachermonthlyframe.h"

#include "kattendancefields.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QDebug>

namespace MODATTENDANCE {

KAttendanceTeacherMonthlyFrame::KAttendanceTeacherMonthlyFrame(QWidget *parent)
    : KAttendanceReportFrame(
        [] {
            // Filled before the base class is constructed, since the base takes the options as an
            // argument.
            Options o;
            o.dateLabel = QStringLiteral("月份：");
            o.dateWidth = 100;
            o.displayFormat = QStringLiteral("yyyy-MM");
            o.dateFormat = QStringLiteral("yyyy-MM");
            o.exportText = QStringLiteral("导出到EXCEL表格");
            o.rulesButton = true;
            o.headers = QStringList{QStringLiteral("姓名"),     QStringLiteral("班级"),     QStringLiteral("应出勤天数"),
                                    QStringLiteral("实际出勤天数"), QStringLiteral("正常出勤天数"), QStringLiteral("旷工天数"),
                                    QStringLiteral("请假天数"),   QStringLiteral("少卡次数"),   QStringLiteral("迟到次数"),
                                    QStringLiteral("早退次数")};
            o.exportPath = "attend/exportFindTeacherAttendMonth";
            o.ending = KSHARED::KExportEnding::Reveal;
            o.logExportForm = true;
            return o;
        }(),
        parent)
{
}

void KAttendanceTeacherMonthlyFrame::firstEnterIntoFrame()
{
    search(1);
}

void KAttendanceTeacherMonthlyFrame::search(int page)
{
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1))};
    appendFilters(&form, "month");
    // An id of 0 or less is left out of the search form, while exportFields still sends it.
    if (kid() > 0)
        form << Field("kid", kid());
    qDebug().noquote() << KSHARED::FormText(form);
    KSHARED::PostForm(this, QStringLiteral("attend/findTeacherAttendMonth"), form,
                      SLOT(slotRequestTeacherAttendMonthBack(QByteArray)), reportRequests());
}

void KAttendanceTeacherMonthlyFrame::slotRequestTeacherAttendMonthBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KTeacherMonthRecord> records;
    // A reply that cannot be read leaves the pager as it was, but the old rows are still removed
    // below.
    if (ReadAttendPage(bytes, nullptr, &page, &records))
        showPager(page);
    table()->deleteAllRows();
    for (const KTeacherMonthRecord &r : records) {
        QStringList texts = r.rowTexts();
        // The key is the kindergarten's id, not the teacher's, so rows of one kindergarten share
        // it and it cannot identify a row.
        QString key = QString::number(r.kindergartenId);
        table()->insertRowContent(texts, key, {});
    }
    table()->setFixedColumnWidth(2, 120);
    table()->setFixedColumnWidth(3, 120);
    // Columns 4 to 9 are the six counters from normal days to early leaves; name and class,
    // columns 0 and 1, get no fixed width here.
    for (int c = 4; c <= 9; ++c)
        table()->setFixedColumnWidth(c, 80);
}

KSHARED::KFormFields KAttendanceTeacherMonthlyFrame::exportFields() const
{
    // "kid" always, also when it is 0 or less.
    KSHARED::KFormFields form;
    appendFilters(&form, "month");
    form << Field("kid", kid());
    return form;
}

} // namespace MODATTENDANCE
