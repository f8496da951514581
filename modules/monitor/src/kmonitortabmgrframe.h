#ifndef KMODMONITOR_KMONITORTABMGRFRAME_H
#define KMODMONITOR_KMONITORTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODMONITOR {

// The module's vertical tab bar and its pages. The pages come with the
// module's own screens; until then the bar is empty.
class KMonitorTabMgrFrame : public KMODBASE::KTabItemMgrFrame
{
    Q_OBJECT

public:
    explicit KMonitorTabMgrFrame(QWidget *parent = nullptr);
    ~KMonitorTabMgrFrame() override;

protected:
    void createTabItems() override;

private:
    void init();
};

} // namespace KMODMONITOR

#endif
