#ifndef KSIGNIN_KSIGNINUSERWT_H
#define KSIGNIN_KSIGNINUSERWT_H

#include "ksignin/ksignin_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QWidget>

class QKeyEvent;

namespace KSIGNIN {

namespace Ui {
class KSignInUserWt;
}

// First wizard page: the user name, checked by the server, which answers
// with the account's phone number.
class KSIGNIN_EXPORT KSignInUserWt : public QWidget
{
    Q_OBJECT

public:
    explicit KSignInUserWt(QWidget *parent = nullptr);
    ~KSignInUserWt() override;

    void clearInput();
    // The phone number of the last accepted validate-user reply.
    QString getPhone();

signals:
    void signalNext();

private slots:
    void slotButtonNextClicked();
    void slotRequestBack(const QByteArray &content);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();

    Ui::KSignInUserWt *ui;
    QString m_phone;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
};

} // namespace KSIGNIN

#endif
