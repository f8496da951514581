#ifndef KMODINFO_KINFOITEMPUSHBUTTON_H
#define KMODINFO_KINFOITEMPUSHBUTTON_H

#include "kinforowbutton.h"

namespace KMODINFO {

// The row button of the kindergarten list; it carries the row's kindergarten id.
class KInfoItemPushButton : public KInfoRowButton
{
    Q_OBJECT

public:
    explicit KInfoItemPushButton(int id, QWidget *parent = nullptr)
        : KInfoRowButton(id, "KInfoItemPushButton", parent)
    {
    }
};

} // namespace KMODINFO

#endif
