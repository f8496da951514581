#ifndef KSHARED_KDATEEDIT_H
#define KSHARED_KDATEEDIT_H

#include "kshared/kshared_global.h"

#include <QDateEdit>

namespace KSHARED {

// The date field of the module pages, with the library's style hook. Its
// calendar pop-up stays off until the user of the widget turns it on.
class KSHARED_EXPORT KDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit KDateEdit(QWidget *parent = nullptr);
    ~KDateEdit() override;

private:
    void init();
    void connectSignalsAndSlots();
};

} // namespace KSHARED

#endif
