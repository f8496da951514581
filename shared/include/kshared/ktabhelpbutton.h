#ifndef KSHARED_KTABHELPBUTTON_H
#define KSHARED_KTABHELPBUTTON_H

#include "kshared/kshared_global.h"

#include <QPushButton>

namespace KSHARED {

// The help button of KTabWidget's title row: while the pointer is over it,
// its help widget shows at the button's bottom-right corner.
class KSHARED_EXPORT KTabHelpButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KTabHelpButton(QWidget *parent = nullptr);
    ~KTabHelpButton() override;

    void setHelpWidget(QWidget *widget);
    QWidget *helpWidget() const;

protected:
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QWidget *m_helpWidget = nullptr;
};

} // namespace KSHARED

#endif
