#ifndef KMODSCHOOLBUS_KSCHOOLBUSMODELITEM_H
#define KMODSCHOOLBUS_KSCHOOLBUSMODELITEM_H

#include "kmodschoolbus/kmodschoolbus_global.h"

#include "kmodbase/kmodelitem.h"

namespace KMODSCHOOLBUS {

// The module's button in the main window's module bar. The module manager
// creates it and gives it its key, title and icon; the button builds the
// module's tab bar with its pages.
class KMODSCHOOLBUS_EXPORT KSchoolBusModelItem : public KMODBASE::KModelItem
{
    Q_OBJECT

public:
    explicit KSchoolBusModelItem(QWidget *parent = nullptr);
    ~KSchoolBusModelItem() override;

protected:
    void createTabMgr() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void init();
};

} // namespace KMODSCHOOLBUS

#endif
