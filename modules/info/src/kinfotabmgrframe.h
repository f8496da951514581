#ifndef KMODINFO_KINFOTABMGRFRAME_H
#define KMODINFO_KINFOTABMGRFRAME_H

#include "kmodbase/ktabitemmgrframe.h"

namespace KMODINFO {

// The module's vertical tab bar: the kindergarten types page (the default)
// and the information tab, both built with the bar.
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
