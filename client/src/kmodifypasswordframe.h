#ifndef KCLIENT_KMODIFYPASSWORDFRAME_H
#define KCLIENT_KMODIFYPASSWORDFRAME_H

#include "kshared/kformtext.h"
#include "kshared/ktabbaseframe.h"

#include <QByteArray>
#include <QString>

class QLabel;
class QLineEdit;

namespace KCLIENT {

namespace Ui {
class KModifyPasswordFrame;
}

// One page of the password dialog: old, new and confirmed password, a
// strength meter, a tip line and the buttons "取消" and "保存". The
// login-password page sends digests, the service-password page the texts as
// typed.
class KModifyPasswordFrame : public KSHARED::KTabBaseFrame
{
    Q_OBJECT

public:
    enum _Password_Level { Level_None = 0, Level_Weak = 1, Level_Medium = 2, Level_Strong = 3 };

    KModifyPasswordFrame(bool loginPassword, const QString &urlTemplate, QWidget *parent = nullptr);
    ~KModifyPasswordFrame() override;

    // Fewer than 6 characters: 0; otherwise the number of character classes
    // present (ASCII digits, ASCII letters, everything else).
    static _Password_Level passwordLevel(const QString &text);
    // The form of a change: "opassword" and "npassword", as digests on the
    // login-password page.
    static KSHARED::KFormFields changeForm(bool loginPassword, const QString &oldPassword,
                                           const QString &newPassword);

    // How long a tip stays. Tests lower it.
    static int tipInterval();
    static void setTipInterval(int milliseconds);

signals:
    void signalReject();
    void signalPasswordChangedSuccess();

private slots:
    void slotNewPasswordChanged(const QString &text);
    void slotComfirmPasswordChanged(const QString &text);
    void slotRequestChangePasswordBack(const QByteArray &content);
    void slotButtonSave();

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void setPasswordLevel(_Password_Level level);
    void setFieldError(QLineEdit *field, bool error);
    void showTip(const QString &text, bool success);
    void sendChangeRequest();

    Ui::KModifyPasswordFrame *ui;
    QString m_urlTemplate;
    bool m_loginPassword;
};

} // namespace KCLIENT

#endif
