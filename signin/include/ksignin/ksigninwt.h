#ifndef KSIGNIN_KSIGNINWT_H
#define KSIGNIN_KSIGNINWT_H

#include "ksignin/ksignin_global.h"

#include "kshared/kwidget.h"

#include <QByteArray>
#include <QString>

class QKeyEvent;

namespace KSIGNIN {

namespace Ui {
class KSignInWt;
}

// The login page: user name, password, "记住密码", "登录" and the two links
// that start the wizard. Fills itself from the remembered credentials, posts
// the sign-in form and, on success, stores the credentials and the token.
class KSIGNIN_EXPORT KSignInWt : public KSHARED::KWidget
{
    Q_OBJECT

public:
    explicit KSignInWt(QWidget *parent = nullptr);
    ~KSignInWt() override;

signals:
    void signalRegist();
    void signalForgetPassword();
    void signalLoginBackSuccessed();

private slots:
    void slotButtonLoginClicked();
    void slotButtonRegistClicked();
    void slotButtonFindPasswordClicked();
    void slotLoginBack(const QByteArray &content);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();
    void connectSignalsAndSlots();
    void checkServerAddr();
    void setInputsEnabled(bool enabled);
    void saveUserInfo();
    QString encodePassword(const QString &password);
    QString decodePassword(const QString &code);

    Ui::KSignInWt *ui;
};

} // namespace KSIGNIN

#endif
