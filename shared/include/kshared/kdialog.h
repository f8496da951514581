#ifndef KSHARED_KDIALOG_H
#define KSHARED_KDIALOG_H

#include "kshared/kshared_global.h"
#include "kshared/moveabledialog.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace KSHARED {

// A MoveableDialog with the client's dialog colours and a ready-made title
// bar that a subclass puts at the top of its form.
class KSHARED_EXPORT KDialog : public MoveableDialog
{
    Q_OBJECT

public:
    explicit KDialog(QWidget *parent = nullptr);
    ~KDialog() override;

    // Builds a title bar (title text and a close button that rejects the
    // dialog). With a layout the bar becomes its first row; without one the
    // caller places, and so owns, the returned frame. A height of 0 keeps
    // the default of 32 pixels.
    QFrame *createTitleFrame(const QString &title, QVBoxLayout *layout, int height);

private:
    void init();
    void connectSignalsAndSlots();

    QLabel *m_titleLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
};

} // namespace KSHARED

#endif
