#ifndef KSIGNIN_KSIGNINDLG_H
#define KSIGNIN_KSIGNINDLG_H

#include "ksignin/ksignin_global.h"

#include "kshared/moveabledialog.h"

#include <QString>

class QAction;

// The flow of the activation and recovery wizard. 0 before any flow; every
// page treats any value other than 2 as an activation.
enum operType {
    operType_None = 0,
    operType_Regist = 1,  // activate a new user
    operType_Forget = 2   // recover a forgotten password
};

namespace KSIGNIN {

namespace Ui {
class KSignInDlg;
}

// The frameless sign-in dialog the client runs before its main window: a
// picture on the left, the login page and the four wizard pages on the right.
// Accepted when the login page reports a successful sign-in, rejected when
// the user closes it. "Ctrl+Shift+Q" opens the server address dialog.
class KSIGNIN_EXPORT KSignInDlg : public KSHARED::MoveableDialog
{
    Q_OBJECT

public:
    explicit KSignInDlg(QWidget *parent = nullptr);
    ~KSignInDlg() override;

    // The wizard flow in progress and its identifier, which every wizard
    // request sends as "opcode". Process-wide; they keep the last flow's
    // values after the dialog is gone.
    static operType getOperType();
    static QString getUuid();

private slots:
    void slotLogin();
    void slotBack();
    void slotRegist();
    void slotForget();
    void slotUserWtNext();
    void slotPhoneWtNext();
    void slotPasswordWtNext();
    void slotSuccessWtNext();
    void slotChangeAddr();

private:
    void init();
    void connectSignalsAndSlots();
    QString updateUuid();

    Ui::KSignInDlg *ui;
    QAction *m_changeAddrAction = nullptr;

    static operType ms_opType;
    static QString ms_uuid;
};

} // namespace KSIGNIN

#endif
