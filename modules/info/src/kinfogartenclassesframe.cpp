/*
 * Lists the classes of one kindergarten on top of the base tab's paging. A page reply arrives in
 * slotClassBack, which turns each record into a row with a button and keeps the class names by id.
 * A click then finds its name there and leaves as signalShowClassDetail.
 */
#include "kinfogartenclassesframe.h"

#include "kinfodetailbutton.h"
#include "kinfoform.h"
#include "kshared/kjsontext.h"

namespace KMODINFO {

KInfoGartenClassesFrame::KInfoGartenClassesFrame(QWidget *parent)
    : KInfoListTabFrame({QStringLiteral("序号"), QStringLiteral("班级名称"), QStringLiteral("宝宝人数"),
                         QStringLiteral("老师人数"), QStringLiteral("操作")},
                        "education/listKindergartenClasses", SLOT(slotClassBack(QByteArray)), parent)
{
}

KInfoGartenClassesFrame::~KInfoGartenClassesFrame() = default;

void KInfoGartenClassesFrame::slotClassBack(const QByteArray &bytes)
{
    // Collected aside and taken over only for a reply that was read, so after a failed one the old
    // rows still find their names.
    QMap<int, QString> names;
    const int rows = fillFromReply<KInfoClassRow>(bytes, [this, &names](const KInfoClassRow &row) {
        auto *button = new KInfoDetailButton(row.classId);
        connect(button, SIGNAL(clicked()), this, SLOT(slotShowDetail()));
        names.insert(row.classId, row.className);
        // appendRow puts the counter in column 0, so the four texts fill columns 1 to 4 and the
        // empty one lies under the button.
        appendRow({row.className, KSHARED::CountText(row.babyNumber), KSHARED::CountText(row.teacherNumer), QString()}, Num(row.classId),
                  {{4, button}});
    });
    if (rows >= 0)
        m_names = names;
}

void KInfoGartenClassesFrame::slotShowDetail()
{
    auto *button = qobject_cast<KInfoDetailButton *>(sender());
    if (button == nullptr)
        return;
    emit signalShowClassDetail(kid(), button->id(), m_names.value(button->id()));
}

} // namespace KMODINFO
