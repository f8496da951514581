#ifndef KMODINFO_KINFOTABMGRFRAME_H
#define KMODINFO_KINFOTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODINFO {

// The module's vertical tab bar and its pages. The pages come with the
// module's own screens; until then the bar is empty.
class KInfoTabMgrFrame : public KMODBASE::KTabItemMgrFrame
{
    Q_OBJECT

public:
    explicit KInfoTabMgrFrame(QWidget *parent = nullptr);
    ~KInfoTabMgrFrame() override;

protected:
    void createTabItems() override;

private:
    void init();
};

} // namespace KMODINFO

#endif
