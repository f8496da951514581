/*
 * Lists the teachers of one kindergarten; headers and row layout both come from the base class, so
 * the column titles and appendTeacher's cells have to change together there.
 */
#include "kinfogartenteachersframe.h"

#include "kinfoform.h"

namespace KMODINFO {

KInfoGartenTeachersFrame::KInfoGartenTeachersFrame(QWidget *parent)
    : KInfoListTabFrame(teacherHeaders(), "education/listKindergartenTeachers", SLOT(slotTeachersBack(QByteArray)), parent)
{
}

KInfoGartenTeachersFrame::~KInfoGartenTeachersFrame() = default;

void KInfoGartenTeachersFrame::slotTeachersBack(const QByteArray &bytes)
{
    fillFromReply<KInfoTeacherRow>(bytes, [this](const KInfoTeacherRow &row) { appendTeacher(row); });
}

} // namespace KMODINFO
