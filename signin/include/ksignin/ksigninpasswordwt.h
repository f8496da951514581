/*
 * Declares the page that asks for the new password. The button and the Enter key both lead to
 * slotNext(), and slotModifyPasswordBack() emits signalNext() once the server accepts.
 */
#ifndef KSIGNIN_KSIGNINPASSWORDWT_H
#define KSIGNIN_KSIGNINPASSWORDWT_H

#include "ksignin/ksignin_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QWidget>

class QKeyEvent;

namespace KSIGNIN {

namespace Ui {
class KSignInPasswordWt;
}

// Third wizard page: the new password, typed twice, sent as its digest.
class KSIGNIN_EXPORT KSignInPasswordWt : public QWidget
{
    Q_OBJECT

public:
    explicit KSignInPasswordWt(QWidget *parent = nullptr);
    ~KSignInPasswordWt() override;

    void clearInput();

signals:
    void signalNext();

private slots:
    void slotNext();
    void slotModifyPasswordBack(const QByteArray &content);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();

    Ui::KSignInPasswordWt *ui;
    // Set by the reply callback right before slotModifyPasswordBack(), which copies it and resets
    // it.
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
};

} // namespace KSIGNIN

#endif
