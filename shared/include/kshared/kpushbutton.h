#ifndef KSHARED_KPUSHBUTTON_H
#define KSHARED_KPUSHBUTTON_H

#include "kshared/kshared_global.h"

#include <QPushButton>

namespace KSHARED {

// The push button of every styled button of the client: a pointing hand.
class KSHARED_EXPORT KPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KPushButton(QWidget *parent = nullptr);
    ~KPushButton() override;
};

} // namespace KSHARED

#endif
