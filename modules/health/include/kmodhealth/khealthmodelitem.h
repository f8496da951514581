#ifndef KMODHEALTH_KHEALTHMODELITEM_H
#define KMODHEALTH_KHEALTHMODELITEM_H

#include "kmodhealth/kmodhealth_global.h"

#include "kmodbase/kmodelitem.h"

namespace KMODHEALTH {

// The module's button in the main window's module bar. The module manager
// creates it and gives it its key, title and icon; the button builds the
// module's tab bar with its pages.
class KMODHEALTH_EXPORT KHealthModelItem : public KMODBASE::KModelItem
{
    Q_OBJECT

public:
    explicit KHealthModelItem(QWidget *parent = nullptr);
    ~KHealthModelItem() override;

protected:
    void createTabMgr() override;

private:
    void init();
};

} // namespace KMODHEALTH

#endif
