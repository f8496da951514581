#ifndef KMODMONITOR_KMONITORMODELITEM_H
#define KMODMONITOR_KMONITORMODELITEM_H

#include "kmodmonitor/kmodmonitor_global.h"

#include "kmodbase/kmodelitem.h"

namespace KMODMONITOR {

// The module's button in the main window's module bar. The module manager
// creates it and gives it its key, title and icon; the button builds the
// module's tab bar with its pages.
class KMODMONITOR_EXPORT KMonitorModelItem : public KMODBASE::KModelItem
{
    Q_OBJECT

public:
    explicit KMonitorModelItem(QWidget *parent = nullptr);
    ~KMonitorModelItem() override;

protected:
    void createTabMgr() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void init();
};

} // namespace KMODMONITOR

#endif
