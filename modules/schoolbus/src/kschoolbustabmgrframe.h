#ifndef KMODSCHOOLBUS_KSCHOOLBUSTABMGRFRAME_H
#define KMODSCHOOLBUS_KSCHOOLBUSTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODSCHOOLBUS {

// The module's vertical tab bar and its pages. The pages come with the
// module's own screens; until then the bar is empty.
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
