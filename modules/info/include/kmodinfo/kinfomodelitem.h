#ifndef KMODINFO_KINFOMODELITEM_H
#define KMODINFO_KINFOMODELITEM_H

#include "kmodinfo/kmodinfo_global.h"

#include "kmodbase/kmodelitem.h"

namespace KMODINFO {

// The module's button in the main window's module bar. The module manager
// creates it and gives it its key, title and icon; the button builds the
// module's tab bar with its pages.
class KMODINFO_EXPORT KInfoModelItem : public KMODBASE::KModelItem
{
    Q_OBJECT

public:
    explicit KInfoModelItem(QWidget *parent = nullptr);
    ~KInfoModelItem() override;

protected:
    void createTabMgr() override;

private:
    void init();
};

} // namespace KMODINFO

#endif
