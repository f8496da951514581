#ifndef KMODSCHOOLBUS_KSCHOOLBUSTABMGRFRAME_H
#define KMODSCHOOLBUS_KSCHOOLBUSTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODSCHOOLBUS {

// The module's vertical tab bar and its two pages: the bus camera wall
// ("schoolbus#video_list", the default) and the bus location map
// ("schoolbus#location").
class KSchoolBusTabMgrFrame : public KMODBASE::KTabItemMgrFrame
{
    Q_OBJECT

public:
    explicit KSchoolBusTabMgrFrame(QWidget *parent = nullptr);
    ~KSchoolBusTabMgrFrame() override;

protected:
    void createTabItems() override;

private:
    void init();
};

} // namespace KMODSCHOOLBUS

#endif
