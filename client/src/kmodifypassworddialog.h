#ifndef KCLIENT_KMODIFYPASSWORDDIALOG_H
#define KCLIENT_KMODIFYPASSWORDDIALOG_H

#include "kshared/kdialog.h"

namespace KCLIENT {

class KModifyPasswordFrame;

namespace Ui {
class KModifyPasswordDialog;
}

// The password dialog: one tab to change the login password, one for the
// service password. Closes only by rejection.
class KModifyPasswordDialog : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KModifyPasswordDialog(QWidget *parent = nullptr);
    ~KModifyPasswordDialog() override;

    KModifyPasswordFrame *userPasswordFrame() const { return m_userPasswordFrame; }
    KModifyPasswordFrame *servicePasswordFrame() const { return m_servicePasswordFrame; }

private:
    Ui::KModifyPasswordDialog *ui;
    KModifyPasswordFrame *m_userPasswordFrame = nullptr;
    KModifyPasswordFrame *m_servicePasswordFrame = nullptr;
};

} // namespace KCLIENT

#endif
