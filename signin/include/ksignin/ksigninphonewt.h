#ifndef KSIGNIN_KSIGNINPHONEWT_H
#define KSIGNIN_KSIGNINPHONEWT_H

#include "ksignin/ksignin_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QTimer>
#include <QWidget>

class QKeyEvent;

namespace KSIGNIN {

namespace Ui {
class KSignInPhoneWt;
}

// Second wizard page: the phone number, the SMS code request with its 60 s
// countdown, and the check of the code the user types in.
class KSIGNIN_EXPORT KSignInPhoneWt : public QWidget
{
    Q_OBJECT

public:
    // Seconds before the code can be asked for again.
    static constexpr int kCountdownSeconds = 60;

    explicit KSignInPhoneWt(QWidget *parent = nullptr);
    ~KSignInPhoneWt() override;

    // A phone number given by the server cannot be edited; an empty one can.
    void setPhone(const QString &phone);
    void reset();

signals:
    void signalNext();

private slots:
    void slotNext();
    void slotVerificationCodeButtonClicked();
    void slotTimeout();
    void slotVerificationCodeBack(const QByteArray &content);
    void slotVerificationBackOp(const QByteArray &content);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();
    void endCountdown(const QString &buttonText);

    Ui::KSignInPhoneWt *ui;
    QTimer m_timer;
    int m_remaining = 0;
    // Counts the code requests and resets, so a late reply of an earlier
    // request cannot stop the countdown of a later one.
    int m_smsGeneration = 0;
    int m_replyGeneration = 0;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
};

} // namespace KSIGNIN

#endif
