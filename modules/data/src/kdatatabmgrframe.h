#ifndef KMODDATA_KDATATABMGRFRAME_H
#define KMODDATA_KDATATABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODDATA {

// The module's vertical tab bar: the kindergarten statistics (the default),
// the health chart and two server-made statistics pages, all built with the
// bar.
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
