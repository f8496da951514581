#ifndef KMODATTENDANCE_KATTENDANCEMODELITEM_H
#define KMODATTENDANCE_KATTENDANCEMODELITEM_H

#include "kmodattendance/kmodattendance_global.h"

#include "kmodbase/kmodelitem.h"

namespace MODATTENDANCE {

// The module's button in the main window's module bar. The module manager
// creates it and gives it its key, title and icon; the button builds the
// module's tab bar with its pages.
class KMODATTENDANCE_EXPORT KAttendanceModelItem : public KMODBASE::KModelItem
{
    Q_OBJECT

public:
    explicit KAttendanceModelItem(QWidget *parent = nullptr);
    ~KAttendanceModelItem() override;

protected:
    void createTabMgr() override;

private:
    void init();
};

} // namespace MODATTENDANCE

#endif
