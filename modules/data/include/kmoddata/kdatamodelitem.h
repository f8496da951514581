#ifndef KMODDATA_KDATAMODELITEM_H
#define KMODDATA_KDATAMODELITEM_H

#include "kmoddata/kmoddata_global.h"

#include "kmodbase/kmodelitem.h"

namespace KMODDATA {

// The module's button in the main window's module bar. The module manager
// creates it and gives it its key, title and icon; the button builds the
// module's tab bar with its pages.
class KMODDATA_EXPORT KDataModelItem : public KMODBASE::KModelItem
{
    Q_OBJECT

public:
    explicit KDataModelItem(QWidget *parent = nullptr);
    ~KDataModelItem() override;

protected:
    void createTabMgr() override;

private:
    void init();
};

} // namespace KMODDATA

#endif
