#include "kattendancebabydailyframe.h"

#include "kattendancerequest.h"

#include "kshared/kexportflow.h"
#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

namespace MODATTENDANCE {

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
            return o;
        }(),
        parent)
{
    connectSignalsAndSlots();
}

void KAttendanceBabyDailyFrame::firstEnterIntoFrame()
{
    requestClasses();
}

void KAttendanceBabyDailyFrame::slotButtonSearch()
{
    search(1);
}

void KAttendanceBabyDailyFrame::slotPageChanged(int page)
{
    search(page);
}

void KAttendanceBabyDailyFrame::search(int page)
{
    KSHARED::KFormFields form{Field("pageNum", qMax(page, 1)), Field("kid", kid())};
    appendFilters(&form, "recordDate");
    SendAttendForm("attend/findBabyAttendByDay", form, this, SLOT(slotRequestBabyAttendDayBack(QByteArray)));
}

void KAttendanceBabyDailyFrame::slotRequestBabyAttendDayBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KBabyDayRecord> records;
    if (ReadAttendPage(bytes, nullptr, &page, &records))
        showPager(page);
    table()->deleteAllRows();
    for (const KBabyDayRecord &r : records) {
        QStringList texts{r.babyName, r.firstTime, r.middleInfo, r.endTime, r.stauts};
        QString key = r.babyUuid;
        table()->insertRowContent(texts, key, {});
    }
}

void KAttendanceBabyDailyFrame::slotButtonExport()
{
    KSHARED::KFormFields form{Field("kid", kid())};
    appendFilters(&form, "recordDate");
    KSHARED::KExportFlow::requestExport(this, AttendUrl("attend/exportFindBabyAttendByDay"), form,
                                        KSHARED::KExportFlow::PasswordFirst, this, SLOT(slotExportBack(QString)));
}

void KAttendanceBabyDailyFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
}

} // namespace MODATTENDANCE
