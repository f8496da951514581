#ifndef KMODHEALTH_KHEALTHTABMGRFRAME_H
#define KMODHEALTH_KHEALTHTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODHEALTH {

// The module's vertical tab bar and its pages. The pages come with the
// module's own screens; until then the bar is empty.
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
