/*
 * Configures the shared list tab with the headers, request path and reply slot for a class's
 * children, and turns each record of a reply into a row.
 */
#include "kinfoclassbabiesframe.h"

#include "kinfoform.h"
#include "kshared/kjsontext.h"

namespace KMODINFO {

KInfoClassBabiesFrame::KInfoClassBabiesFrame(int kid, int classId, QWidget *parent)
    : KInfoListTabFrame({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("年龄"), QStringLiteral("入学日期"), QStringLiteral("家长手机号码")}, "education/listKindergartenBabys", SLOT(slotBabiesBack(QByteArray)), parent)
{
    setKid(kid);
    setClassId(classId);
}

KInfoClassBabiesFrame::~KInfoClassBabiesFrame() = default;

void KInfoClassBabiesFrame::slotBabiesBack(const QByteArray &bytes)
{
    fillFromReply<KInfoBabyRow>(
        bytes,
        [this](const KInfoBabyRow &row) {
            // Five texts go with six headers: the serial number of the first column is not among
            // them.
            appendRow({row.babyName, SexText(row.sex), KSHARED::CountText(row.age), row.enrolledDate, row.parents});
        },
        kRowHeight);
}

} // namespace KMODINFO
