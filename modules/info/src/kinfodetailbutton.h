#ifndef KMODINFO_KINFODETAILBUTTON_H
#define KMODINFO_KINFODETAILBUTTON_H

#include "kinforowbutton.h"

namespace KMODINFO {

// The row button of the classes tab; it carries the row's class id.
class KInfoDetailButton : public KInfoRowButton
{
    Q_OBJECT

public:
    explicit KInfoDetailButton(int id, QWidget *parent = nullptr)
        : KInfoRowButton(id, "KInfoDetailButton", parent)
    {
    }
};

} // namespace KMODINFO

#endif
