/*
 * Asks the server for one day of teacher attendance and puts the answer into the report table. The
 * base class supplies the filters, table, pager and export; this class gives it options, a search
 * form, a reply slot and an export form. A search posts the form, and the slot later refills the
 * table from the reply.
 */
#include "kattendanceteacherdailyframe.h"

#include "kattendancefields.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

namespace MODATTENDANCE {

KAttendanceTeacherDailyFrame::KAttendanceTeacherDailyFrame(QWidget *parent)
    : KAttendanceReportFrame(
        [] {
            // The options are an argument of the base constructor, so they are filled before this
            // object's own part exists; the lambda captures nothing.
            Options o;
            o.classPlaceholder = QStringLiteral("请选择班级");
            o.dateTakesFocus = false;
            o.dateFormat = QStringLiteral("yyyy-MM-dd");
            o.exportText = QStringLiteral("导出到EXCEL表格");
            o.rulesButton = true;
            o.headers = QStringList{QStringLiteral("姓名"), QStringLiteral("规定上下班时间"), QStringLiteral("首次打卡"),
                                    QStringLiteral("末次打卡"), QStringLiteral("出勤状态"), QStringLiteral("备注")};
            o.exportPath = "attend/exportFindTeacherAttendByDay";
            o.ending = KSHARED::KExportEnding::SaveAs;
            return o;
        }(),
        parent)
{
}

void KAttendanceTeacherDailyFrame::firstEnterIntoFrame()
{
    requestClasses();
    search(1);
}

void KAttendanceTeacherDailyFrame::search(int page)
{
    // Page numbers start at 1, so a page of 0 or -3 is posted as 1.
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1)), Field("kid", kid())};
    appendFilters(&form, "curdate");
    KSHARED::PostForm(this, QStringLiteral("attend/findTeacherAttendByDay"), form,
                      SLOT(slotRequestTeacherAttendDayBack(QByteArray)), reportRequests());
}

void KAttendanceTeacherDailyFrame::slotRequestTeacherAttendDayBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KTeacherDayRecord> records;
    // The pager changes only on a reply that could be read; the table is emptied either way.
    if (ReadAttendPage(bytes, "pageInfo", &page, &records))
        showPager(page);
    table()->deleteAllRows();
    for (const KTeacherDayRecord &r : records) {
        QString first;
        QString last;
        r.punchRange(&first, &last);
        QStringList texts{r.name, r.ruleText(), first, last, r.remark, QString()};
        QString key;
        table()->insertRowContent(texts, key, {});
    }
    table()->setFixedColumnWidth(2, 160);
    table()->setFixedColumnWidth(3, 160);
    table()->setFixedColumnWidth(5, 90);
}

KSHARED::KFormFields KAttendanceTeacherDailyFrame::exportFields() const
{
    // The same kid and filters as the search but no pageNum, so the export form names no page.
    KSHARED::KFormFields form{Field("kid", kid())};
    appendFilters(&form, "curdate");
    return form;
}

} // namespace MODATTENDANCE
