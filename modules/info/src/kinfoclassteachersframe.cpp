/*
 * Sets up the shared list tab for a class's teachers: the base supplies the headers and the row
 * layout, and this class adds the path, the ids and the reply slot.
 */
#include "kinfoclassteachersframe.h"

#include "kinfoform.h"

namespace KMODINFO {

KInfoClassTeachersFrame::KInfoClassTeachersFrame(int kid, int classId, QWidget *parent)
    : KInfoListTabFrame(teacherHeaders(), "education/listKindergartenTeachers", SLOT(slotTeachersBack(QByteArray)), parent)
{
    setKid(kid);
    setClassId(classId);
}

KInfoClassTeachersFrame::~KInfoClassTeachersFrame() = default;

void KInfoClassTeachersFrame::slotTeachersBack(const QByteArray &bytes)
{
    fillFromReply<KInfoTeacherRow>(bytes, [this](const KInfoTeacherRow &row) { appendTeacher(row); });
}

} // namespace KMODINFO
