#include "kinfoclassteachersframe.h"

#include "kinforequest.h"

namespace KMODINFO {

KInfoClassTeachersFrame::KInfoClassTeachersFrame(int kid, int classId, QWidget *parent)
    : KInfoListTabFrame(teacherHeaders(), "education/listKindergartenTeachers", SLOT(slotTeachersBack(QByteArray)), parent)
    , m_classId(classId)
{
    setKid(kid);
}

KInfoClassTeachersFrame::~KInfoClassTeachersFrame() = default;

KSHARED::KFormFields KInfoClassTeachersFrame::fields() const
{
    return {{QStringLiteral("kid"), Num(kid())}, {QStringLiteral("classId"), Num(m_classId)}};
}

void KInfoClassTeachersFrame::slotTeachersBack(const QByteArray &bytes)
{
    fillFromReply<KInfoTeacherRow>(bytes, [this](const KInfoTeacherRow &row) { appendTeacher(row); });
}

} // namespace KMODINFO
