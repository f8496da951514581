/*
 * Hands the shared list frame its two server paths and its reply slot, then turns each reply into
 * the rows that frame shows.
 */
#include "kattendanceteacherlistframe.h"

namespace MODATTENDANCE {

KAttendanceTeacherListFrame::KAttendanceTeacherListFrame(QWidget *parent)
    : KAttendanceListFrame(QStringLiteral("请选择幼儿园"), "attend/listTeacherAttend",
                           "attend/exportListTeacherAttend", SLOT(slotRequestTeacherAttendListBack(QByteArray)),
                           false, parent)
{
}

void KAttendanceTeacherListFrame::slotRequestTeacherAttendListBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KGartenTeacherAttendRecord> records;
    const bool ok = ReadAttendPage(bytes, nullptr, &page, &records);
    QList<Row> rows;
    // Row is filled by position, so the order of these five values matters.
    for (const auto &r : records)
        rows << Row{r.teacherTotal, r.teacherAttendTotal, r.rate, r.kindergartenId, r.kindergartenName};
    showReply(ok, page, rows);
}

} // namespace MODATTENDANCE
