#ifndef KMODMONITOR_KMONITORTABMGRFRAME_H
#define KMODMONITOR_KMONITORTABMGRFRAME_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODMONITOR {

// The module's vertical tab bar: the campus wall, school-bus supervision
// and kitchen wall pages.
class KMODMONITOR_EXPORT KMonitorTabMgrFrame : public KMODBASE::KTabItemMgrFrame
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
