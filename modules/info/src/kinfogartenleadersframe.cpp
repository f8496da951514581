/*
 * Shows the leaders of one kindergarten: the base class asks for the pages, and each record of a
 * reply becomes a name, sex and phone cell behind the counter.
 */
#include "kinfogartenleadersframe.h"

#include "kinfoform.h"

#include <QDebug>

namespace KMODINFO {

KInfoGartenLeadersFrame::KInfoGartenLeadersFrame(QWidget *parent)
    : KInfoListTabFrame({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("手机号码")}, "education/listKindergartenLeaders", SLOT(slotLeadersBack(QByteArray)), parent)
{
}

KInfoGartenLeadersFrame::~KInfoGartenLeadersFrame() = default;

void KInfoGartenLeadersFrame::slotLeadersBack(const QByteArray &bytes)
{
    const int rows = fillFromReply<KInfoLeaderRow>(bytes, [this](const KInfoLeaderRow &row) {
        appendRow({row.leaderName, SexText(row.sex), row.phone});
    });
    // A page without leaders gives 0 and is logged too; only a failed reply gives -1.
    if (rows >= 0)
        qDebug() << "KMODINFO::KInfoGartenLeadersFrame leaders read" << rows;
}

} // namespace KMODINFO
