#ifndef KMODINFO_KINFOGARTENLEADERSFRAME_H
#define KMODINFO_KINFOGARTENLEADERSFRAME_H

#include "kinfolisttabframe.h"

namespace KMODINFO {

// The list tab of the leaders of a kindergarten.
class KInfoGartenLeadersFrame : public KInfoListTabFrame
{
    Q_OBJECT

public:
    explicit KInfoGartenLeadersFrame(QWidget *parent = nullptr);
    ~KInfoGartenLeadersFrame() override;

public slots:
    void slotLeadersBack(const QByteArray &bytes);
};

} // namespace KMODINFO

#endif
