/*
 * Fills the base report frame with the settings, requests and reply handling of a one-day report.
 * A search posts the filters, and the reply arrives later in a slot that refills the table.
 */
#include "kattendancebabydailyframe.h"

#include "kattendancefields.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

namespace MODATTENDANCE {

// The options come from a lambda called in the initialiser list, because the base constructor
// needs them before this object's own body runs.
KAttendanceBabyDailyFrame::KAttendanceBabyDailyFrame(QWidget *parent)
    : KAttendanceReportFrame(
        [] {
            Options o;
            o.classPlaceholder = QStringLiteral("请选择宝宝班级");
            o.calendarPopup = true;
            o.dateFormat = QStringLiteral("yyyy-MM-dd");
            o.exportText = QStringLiteral("导出到excel表格");
            o.headers = QStringList{QStringLiteral("姓名"), QStringLiteral("入园时间"), QStringLiteral("期间打卡"),
                                    QStringLiteral("接园时间"), QStringLiteral("出勤状态")};
            o.exportPath = "attend/exportFindBabyAttendByDay";
            o.ending = KSHARED::KExportEnding::SaveAs;
            return o;
        }(),
        parent)
{
}

void KAttendanceBabyDailyFrame::firstEnterIntoFrame()
{
    requestClasses();
}

void KAttendanceBabyDailyFrame::search(int page)
{
    // Pages count from 1: a page of 0 or below is sent as 1, while 3 stays 3.
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1)), Field("kid", kid())};
    appendFilters(&form, "recordDate");
    // The slot is given as text, so renaming it or changing its parameter still compiles but
    // breaks the connection at run time.
    KSHARED::PostForm(this, QStringLiteral("attend/findBabyAttendByDay"), form,
                      SLOT(slotRequestBabyAttendDayBack(QByteArray)), reportRequests());
}

void KAttendanceBabyDailyFrame::slotRequestBabyAttendDayBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KBabyDayRecord> records;
    if (ReadAttendPage(bytes, nullptr, &page, &records))
        showPager(page);
    // Cleared even when reading failed, so rows of an earlier search do not linger.
    table()->deleteAllRows();
    for (const KBabyDayRecord &r : records) {
        // The order must match the headers set in the constructor.
        QStringList texts{r.babyName, r.firstTime, r.middleInfo, r.endTime, r.stauts};
        QString key = r.babyUuid;
        table()->insertRowContent(texts, key, {});
    }
}

KSHARED::KFormFields KAttendanceBabyDailyFrame::exportFields() const
{
    // Unlike a search, the export sends no pageNum.
    KSHARED::KFormFields form{Field("kid", kid())};
    appendFilters(&form, "recordDate");
    return form;
}

} // namespace MODATTENDANCE
