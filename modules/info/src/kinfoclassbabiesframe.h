#ifndef KMODINFO_KINFOCLASSBABIESFRAME_H
#define KMODINFO_KINFOCLASSBABIESFRAME_H

#include "kinfolisttabframe.h"

namespace KMODINFO {

// The list tab of the children of a class; each row is 50 pixels high so that two parents show in the cell.
class KInfoClassBabiesFrame : public KInfoListTabFrame
{
    Q_OBJECT

public:
    explicit KInfoClassBabiesFrame(int kid, int classId, QWidget *parent = nullptr);
    ~KInfoClassBabiesFrame() override;

    static constexpr int kRowHeight = 50;

public slots:
    void slotBabiesBack(const QByteArray &bytes);
};

} // namespace KMODINFO

#endif
