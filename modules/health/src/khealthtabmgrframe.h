#ifndef KMODHEALTH_KHEALTHTABMGRFRAME_H
#define KMODHEALTH_KHEALTHTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODHEALTH {

// The module's vertical tab bar: the day's check records (the default tab),
// the health archives and three pages the server makes.
class KHealthTabMgrFrame : public KMODBASE::KTabItemMgrFrame
{
    Q_OBJECT

public:
    explicit KHealthTabMgrFrame(QWidget *parent = nullptr);
    ~KHealthTabMgrFrame() override;

protected:
    void createTabItems() override;

private:
    void init();
};

} // namespace KMODHEALTH

#endif
