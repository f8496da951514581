#ifndef KMODDATA_KDATATABMGRFRAME_H
#define KMODDATA_KDATATABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODDATA {

// The module's vertical tab bar and its pages. The pages come with the
// module's own screens; until then the bar is empty.
class KDataTabMgrFrame : public KMODBASE::KTabItemMgrFrame
{
    Q_OBJECT

public:
    explicit KDataTabMgrFrame(QWidget *parent = nullptr);
    ~KDataTabMgrFrame() override;

protected:
    void createTabItems() override;

private:
    void init();
};

} // namespace KMODDATA

#endif
