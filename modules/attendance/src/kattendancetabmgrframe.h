#ifndef KMODATTENDANCE_KATTENDANCETABMGRFRAME_H
#define KMODATTENDANCE_KATTENDANCETABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace MODATTENDANCE {

// The module's vertical tab bar and its pages. The pages come with the
// module's own screens; until then the bar is empty.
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
