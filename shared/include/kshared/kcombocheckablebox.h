#ifndef KSHARED_KCOMBOCHECKABLEBOX_H
#define KSHARED_KCOMBOCHECKABLEBOX_H

#include "kshared/kshared_global.h"

#include <QFrame>

class QListWidget;

namespace KSHARED {

namespace Ui {
class KComboCheckableBox;
}

// A frame that looks like a combo box and, when pressed, opens a frameless
// list window below itself, as wide as the frame and 300 pixels high; the
// list hides when it loses the focus. How entries get into the list is the
// user's business.
class KSHARED_EXPORT KComboCheckableBox : public QFrame
{
    Q_OBJECT

public:
    explicit KComboCheckableBox(QWidget *parent = nullptr);
    ~KComboCheckableBox() override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    void init();
    void connectSignalsAndSlots();

    Ui::KComboCheckableBox *ui;
    QListWidget *m_list = nullptr;
};

} // namespace KSHARED

#endif
