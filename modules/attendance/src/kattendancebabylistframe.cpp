/*
 * Adapts the shared attendance list to children: the base class sends the requests and draws the
 * table, while this code supplies the paths and turns each reply record into a common row.
 */
#include "kattendancebabylistframe.h"

namespace MODATTENDANCE {

KAttendanceBabyListFrame::KAttendanceBabyListFrame(QWidget *parent)
    : KAttendanceListFrame(QStringLiteral("选择幼儿园"), "attend/findBabyAttend", "attend/exportFindBabyAttend",
                           SLOT(slotRequestBabyAttendListBack(QByteArray)), true, parent)
{
}

void KAttendanceBabyListFrame::slotRequestBabyAttendListBack(const QByteArray &bytes)
{
    KAttendPage page;
    QList<KGartenBabyAttendRecord> records;
    const bool ok = ReadAttendPage(bytes, nullptr, &page, &records);
    QList<Row> rows;
    // Row is filled by position: total lands in expected and attendNum in present.
    for (const auto &r : records)
        rows << Row{r.total, r.attendNum, r.rate, r.kindergartenId, r.kindergartenName};
    showReply(ok, page, rows);
}

} // namespace MODATTENDANCE
