#ifndef KMODATTENDANCE_KATTENDANCETABMGRFRAME_H
#define KMODATTENDANCE_KATTENDANCETABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace MODATTENDANCE {

// The module's vertical tab bar and its three pages: devices (the default),
// teachers and children. All are built with the bar.
class KAttendanceTabMgrFrame : public KMODBASE::KTabItemMgrFrame
{
    Q_OBJECT

public:
    explicit KAttendanceTabMgrFrame(QWidget *parent = nullptr);
    ~KAttendanceTabMgrFrame() override;

protected:
    void createTabItems() override;

private:
    void init();
};

} // namespace MODATTENDANCE

#endif
