#ifndef KMODINFO_KINFOGARTENTEACHERSFRAME_H
#define KMODINFO_KINFOGARTENTEACHERSFRAME_H

#include "kinfolisttabframe.h"

namespace KMODINFO {

// The list tab of the teachers of a kindergarten.
class KInfoGartenTeachersFrame : public KInfoListTabFrame
{
    Q_OBJECT

public:
    explicit KInfoGartenTeachersFrame(QWidget *parent = nullptr);
    ~KInfoGartenTeachersFrame() override;

public slots:
    void slotTeachersBack(const QByteArray &bytes);
};

} // namespace KMODINFO

#endif
