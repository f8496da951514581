#ifndef KMODINFO_KINFOCLASSTEACHERSFRAME_H
#define KMODINFO_KINFOCLASSTEACHERSFRAME_H

#include "kinfolisttabframe.h"

namespace KMODINFO {

// The list tab of the teachers of a class.
class KInfoClassTeachersFrame : public KInfoListTabFrame
{
    Q_OBJECT

public:
    explicit KInfoClassTeachersFrame(int kid, int classId, QWidget *parent = nullptr);
    ~KInfoClassTeachersFrame() override;

public slots:
    void slotTeachersBack(const QByteArray &bytes);
};

} // namespace KMODINFO

#endif
